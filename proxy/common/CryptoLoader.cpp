// libcrypto is loaded on its first use rather than with the client library: loading the library
// and listing interfaces and methods, which is all the tool does while it starts, needs none of
// it. These definitions stand in for the libcrypto functions the library calls (they are not
// exported) and forward to the real ones; the calls stay as OpenSSL's headers write them, the
// macros (sk_*, BIO_get_mem_data, ASN1_ITEM_rptr) included, which expand to the functions below.
// Wiping needs no libcrypto: see Wipe in Text.cpp.

#include "common/CryptoLoader.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/stack.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <dlfcn.h>

namespace {

// Each forwarder below asks Crypto() for this table of function pointers; the first such call
// builds the single LoadedCrypto, whose constructor opens the library and fills the slots by name,
// and later calls only read them. The table is handed out only when complete, so a forwarder tests
// one pointer and not its own slot. Without it, a forwarder returns OpenSSL's value for failure
// or, if void, does nothing, except ERR_error_string_n, which writes its own text. The slot types
// come from OpenSSL's headers through decltype, which neither calls nor links the functions.
// Another function needs a slot, a Bind line and a forwarder.
struct CryptoApi {
    decltype(&::ASN1_INTEGER_get_uint64) asn1IntegerGetUint64 = nullptr;
    decltype(&::ASN1_TYPE_unpack_sequence) asn1TypeUnpackSequence = nullptr;
    decltype(&::BIO_ctrl) bioCtrl = nullptr;
    decltype(&::BIO_free_all) bioFreeAll = nullptr;
    decltype(&::BIO_new) bioNew = nullptr;
    decltype(&::BIO_s_secmem) bioSecmem = nullptr;
    decltype(&::ERR_clear_error) errClearError = nullptr;
    decltype(&::ERR_error_string_n) errErrorString = nullptr;
    decltype(&::ERR_get_error) errGetError = nullptr;
    decltype(&::EVP_Digest) evpDigest = nullptr;
    decltype(&::EVP_PKEY_free) evpPkeyFree = nullptr;
    decltype(&::EVP_sha1) evpSha1 = nullptr;
    decltype(&::OBJ_obj2nid) objObj2nid = nullptr;
    decltype(&::OPENSSL_sk_num) skNum = nullptr;
    decltype(&::OPENSSL_sk_pop_free) skPopFree = nullptr;
    decltype(&::OPENSSL_sk_value) skValue = nullptr;
    decltype(&::OSSL_LIB_CTX_free) libCtxFree = nullptr;
    decltype(&::OSSL_LIB_CTX_new) libCtxNew = nullptr;
    decltype(&::OSSL_LIB_CTX_set0_default) libCtxSetDefault = nullptr;
    decltype(&::OSSL_PROVIDER_load) providerLoad = nullptr;
    decltype(&::OSSL_PROVIDER_unload) providerUnload = nullptr;
    decltype(&::PBE2PARAM_free) pbe2ParamFree = nullptr;
    decltype(&::PBE2PARAM_it) pbe2ParamItem = nullptr;
    decltype(&::PBEPARAM_free) pbeParamFree = nullptr;
    decltype(&::PBEPARAM_it) pbeParamItem = nullptr;
    decltype(&::PBKDF2PARAM_free) pbkdf2ParamFree = nullptr;
    decltype(&::PBKDF2PARAM_it) pbkdf2ParamItem = nullptr;
    decltype(&::PEM_write_bio_PrivateKey) pemWritePrivateKey = nullptr;
    decltype(&::PEM_write_bio_X509) pemWriteX509 = nullptr;
    decltype(&::PKCS12_SAFEBAG_free) safebagFree = nullptr;
    decltype(&::PKCS12_SAFEBAG_get0_pkcs8) safebagPkcs8 = nullptr;
    decltype(&::PKCS12_SAFEBAG_get0_safes) safebagSafes = nullptr;
    decltype(&::PKCS12_SAFEBAG_get_nid) safebagNid = nullptr;
    decltype(&::PKCS12_free) pkcs12Free = nullptr;
    decltype(&::PKCS12_get0_mac) pkcs12Mac = nullptr;
    decltype(&::PKCS12_mac_present) pkcs12MacPresent = nullptr;
    decltype(&::PKCS12_parse) pkcs12Parse = nullptr;
    decltype(&::PKCS12_unpack_authsafes) pkcs12UnpackAuthsafes = nullptr;
    decltype(&::PKCS12_unpack_p7data) pkcs12UnpackData = nullptr;
    decltype(&::PKCS12_unpack_p7encdata) pkcs12UnpackEncryptedData = nullptr;
    decltype(&::PKCS12_verify_mac) pkcs12VerifyMac = nullptr;
    decltype(&::PKCS7_free) pkcs7Free = nullptr;
    decltype(&::RAND_bytes) randBytes = nullptr;
    decltype(&::X509_SIG_get0) x509SigGet = nullptr;
    decltype(&::X509_check_private_key) x509CheckPrivateKey = nullptr;
    decltype(&::X509_digest) x509Digest = nullptr;
    decltype(&::X509_free) x509Free = nullptr;
    decltype(&::d2i_PKCS12) d2iPkcs12 = nullptr;
};

// Loaded once, on first use (a function-local static: the first use may come from two threads),
// and kept for the life of the process. All or nothing: without libcrypto, or with one that
// lacks any of these functions, every function reports failure and the caller's own error
// handling says so (the certificate, the nonce, the digest, the message's identifier).
class LoadedCrypto {
public:
    // Reports failure by state, not by an exception: either way the object is finished, so the
    // static in Crypto() counts as initialised and a failed load is remembered, not tried again on
    // the next call.
    LoadedCrypto() {
        // RTLD_LOCAL keeps libcrypto's names out of the global symbol scope; they are reached
        // through this handle alone. RTLD_LAZY puts off resolving the library's own function
        // references until they are called. The major version in the name has to agree with the
        // headers compiled against, because dlsym compares names and not signatures.
        void* library = dlopen("libcrypto.so.3", RTLD_LAZY | RTLD_LOCAL);
        // Leaves with missing_ still 0, which is why Api() relies on complete_ and not on a
        // missing count of zero.
        if (library == nullptr)
            return;
        CryptoApi& a = api_;
        // The name and the slot are paired by hand, and the compiler cannot notice a mismatch. A
        // slot without a Bind line would stay null without being counted, so the table would still
        // pass as complete and its forwarder would call a null pointer. The order of these lines
        // does not matter.
        Bind(library, "ASN1_INTEGER_get_uint64", a.asn1IntegerGetUint64);
        Bind(library, "ASN1_TYPE_unpack_sequence", a.asn1TypeUnpackSequence);
        Bind(library, "BIO_ctrl", a.bioCtrl);
        Bind(library, "BIO_free_all", a.bioFreeAll);
        Bind(library, "BIO_new", a.bioNew);
        Bind(library, "BIO_s_secmem", a.bioSecmem);
        Bind(library, "ERR_clear_error", a.errClearError);
        Bind(library, "ERR_error_string_n", a.errErrorString);
        Bind(library, "ERR_get_error", a.errGetError);
        Bind(library, "EVP_Digest", a.evpDigest);
        Bind(library, "EVP_PKEY_free", a.evpPkeyFree);
        Bind(library, "EVP_sha1", a.evpSha1);
        Bind(library, "OBJ_obj2nid", a.objObj2nid);
        Bind(library, "OPENSSL_sk_num", a.skNum);
        Bind(library, "OPENSSL_sk_pop_free", a.skPopFree);
        Bind(library, "OPENSSL_sk_value", a.skValue);
        Bind(library, "OSSL_LIB_CTX_free", a.libCtxFree);
        Bind(library, "OSSL_LIB_CTX_new", a.libCtxNew);
        Bind(library, "OSSL_LIB_CTX_set0_default", a.libCtxSetDefault);
        Bind(library, "OSSL_PROVIDER_load", a.providerLoad);
        Bind(library, "OSSL_PROVIDER_unload", a.providerUnload);
        Bind(library, "PBE2PARAM_free", a.pbe2ParamFree);
        Bind(library, "PBE2PARAM_it", a.pbe2ParamItem);
        Bind(library, "PBEPARAM_free", a.pbeParamFree);
        Bind(library, "PBEPARAM_it", a.pbeParamItem);
        Bind(library, "PBKDF2PARAM_free", a.pbkdf2ParamFree);
        Bind(library, "PBKDF2PARAM_it", a.pbkdf2ParamItem);
        Bind(library, "PEM_write_bio_PrivateKey", a.pemWritePrivateKey);
        Bind(library, "PEM_write_bio_X509", a.pemWriteX509);
        Bind(library, "PKCS12_SAFEBAG_free", a.safebagFree);
        Bind(library, "PKCS12_SAFEBAG_get0_pkcs8", a.safebagPkcs8);
        Bind(library, "PKCS12_SAFEBAG_get0_safes", a.safebagSafes);
        Bind(library, "PKCS12_SAFEBAG_get_nid", a.safebagNid);
        Bind(library, "PKCS12_free", a.pkcs12Free);
        Bind(library, "PKCS12_get0_mac", a.pkcs12Mac);
        Bind(library, "PKCS12_mac_present", a.pkcs12MacPresent);
        Bind(library, "PKCS12_parse", a.pkcs12Parse);
        Bind(library, "PKCS12_unpack_authsafes", a.pkcs12UnpackAuthsafes);
        Bind(library, "PKCS12_unpack_p7data", a.pkcs12UnpackData);
        Bind(library, "PKCS12_unpack_p7encdata", a.pkcs12UnpackEncryptedData);
        Bind(library, "PKCS12_verify_mac", a.pkcs12VerifyMac);
        Bind(library, "PKCS7_free", a.pkcs7Free);
        Bind(library, "RAND_bytes", a.randBytes);
        Bind(library, "X509_SIG_get0", a.x509SigGet);
        Bind(library, "X509_check_private_key", a.x509CheckPrivateKey);
        Bind(library, "X509_digest", a.x509Digest);
        Bind(library, "X509_free", a.x509Free);
        Bind(library, "d2i_PKCS12", a.d2iPkcs12);
        // Set last, after every lookup. With 47 of the 48 names found, missing_ is 1, complete_
        // stays false and Api() returns nullptr, although 47 slots hold usable pointers.
        complete_ = missing_ == 0;
        // Never unloaded: libcrypto pins itself in memory once initialised, and libcurl, loaded
        // on the first transfer, uses the same copy.
    }

    // The functions, or nullptr when libcrypto (or one of them) is missing.
    [[nodiscard]] const CryptoApi* Api() const { return complete_ ? &api_ : nullptr; }

private:
    // Fn is deduced from the slot, so the cast takes the exact signature the header declares.
    // Looking the name up through the library's handle finds libcrypto's function and not the
    // forwarder of the same name in this file.
    template <typename Fn> void Bind(void* library, const char* name, Fn& slot) {
        // POSIX guarantees that dlsym's object pointer converts to a function pointer.
        slot = reinterpret_cast<Fn>(dlsym(library, name)); // NOLINT(*-reinterpret-cast)
        // Counts and carries on; the constructor judges the total once all names have been tried.
        if (slot == nullptr)
            ++missing_;
    }

    // Written only by the constructor. Api() hands out a pointer into this object, which stays
    // valid because the object is the static in Crypto().
    CryptoApi api_;
    int missing_ = 0;
    bool complete_ = false;
};

// Returns the same answer for the whole process, null or not. The forwarders depend on that: an
// object obtained through one of them proves that the table is there when the matching free
// function is called.
const CryptoApi* Crypto() {
    // A second thread arriving during the load waits here until the constructor is done. The class
    // has no destructor work, so the table can still be read while other statics are being
    // destroyed at exit.
    static const LoadedCrypto crypto;
    return crypto.Api();
}

} // namespace

// Drops the result on purpose: a failed load is not reported here but shows up as the failure
// value of the first forwarder called.
void quendarix::LoadLibcrypto() {
    static_cast<void>(Crypto());
}

extern "C" {

// <openssl/asn1.h>, <openssl/objects.h>

int ASN1_INTEGER_get_uint64(uint64_t* pr, const ASN1_INTEGER* a) {
    // The pattern of all the forwarders: fetch the table once, then forward or fail. C linkage
    // gives these definitions the symbol names that calls compiled from OpenSSL's headers refer
    // to.
    const CryptoApi* api = Crypto();
    // On 0 nothing has been stored in *pr, so the result has to be checked before the number is
    // used.
    return api != nullptr ? api->asn1IntegerGetUint64(pr, a) : 0;
}

void* ASN1_TYPE_unpack_sequence(const ASN1_ITEM* it, const ASN1_TYPE* t) {
    const CryptoApi* api = Crypto();
    return api != nullptr ? api->asn1TypeUnpackSequence(it, t) : nullptr;
}

int OBJ_obj2nid(const ASN1_OBJECT* o) {
    const CryptoApi* api = Crypto();
    // NID_undef is also OpenSSL's answer for an object identifier it does not know, so callers
    // comparing with a particular NID simply see no match.
    return api != nullptr ? api->objObj2nid(o) : NID_undef;
}

// <openssl/bio.h>

long BIO_ctrl(BIO* bp, int cmd, long larg, void* parg) {
    const CryptoApi* api = Crypto();
    // BIO_get_mem_data ends up here: without libcrypto it yields length 0 and leaves the caller's
    // data pointer as it was.
    return api != nullptr ? api->bioCtrl(bp, cmd, larg, parg) : 0;
}

void BIO_free_all(BIO* a) {
    // Skipping the call leaks nothing: without the table BIO_new returned null, so there is no BIO
    // to free. The same holds for the other free functions below.
    if (const CryptoApi* api = Crypto())
        api->bioFreeAll(a);
}

BIO* BIO_new(const BIO_METHOD* type) {
    const CryptoApi* api = Crypto();
    return api != nullptr ? api->bioNew(type) : nullptr;
}

const BIO_METHOD* BIO_s_secmem() {
    const CryptoApi* api = Crypto();
    // A null method goes no further, since BIO_new fails on the same missing table before looking
    // at its argument.
    return api != nullptr ? api->bioSecmem() : nullptr;
}

// <openssl/err.h>

void ERR_clear_error() {
    if (const CryptoApi* api = Crypto())
        api->errClearError();
}

void ERR_error_string_n(unsigned long e, char* buf, size_t len) {
    // The code e is of no use without the table, as ERR_get_error then returns 0; the fixed text
    // tells the reader the cause instead.
    if (const CryptoApi* api = Crypto()) {
        api->errErrorString(e, buf, len);
    } else if (len > 0) {
        constexpr std::string_view kMissing = "libcrypto.so.3 nelze načíst";
        // Keeps one byte for the terminator. With len 256 the whole text is copied; with len 10
        // the size is min(9, text size) = 9, so buf receives "libcrypto" and the terminator at
        // index 9.
        const std::size_t size = std::min(len - 1, kMissing.size());
        std::memcpy(buf, kMissing.data(), size);
        buf[size] = '\0';
    }
}

unsigned long ERR_get_error() {
    const CryptoApi* api = Crypto();
    // 0 is OpenSSL's sign for an empty error queue, so a loop that drains the queue ends at once.
    return api != nullptr ? api->errGetError() : 0;
}

// <openssl/evp.h>

int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size,
               const EVP_MD* type, ENGINE* impl) {
    const CryptoApi* api = Crypto();
    // On 0 neither md nor size has been written.
    return api != nullptr ? api->evpDigest(data, count, md, size, type, impl) : 0;
}

void EVP_PKEY_free(EVP_PKEY* pkey) {
    if (const CryptoApi* api = Crypto())
        api->evpPkeyFree(pkey);
}

const EVP_MD* EVP_sha1() {
    const CryptoApi* api = Crypto();
    return api != nullptr ? api->evpSha1() : nullptr;
}

// <openssl/stack.h>, behind the sk_* macros

int OPENSSL_sk_num(const OPENSSL_STACK* st) {
    const CryptoApi* api = Crypto();
    // OpenSSL also returns -1 for a null stack; a loop counting up from 0 while below it does not
    // run.
    return api != nullptr ? api->skNum(st) : -1;
}

void OPENSSL_sk_pop_free(OPENSSL_STACK* st, void (*func)(void*)) {
    if (const CryptoApi* api = Crypto())
        api->skPopFree(st, func);
}

void* OPENSSL_sk_value(const OPENSSL_STACK* st, int i) {
    const CryptoApi* api = Crypto();
    return api != nullptr ? api->skValue(st, i) : nullptr;
}

// <openssl/crypto.h>, <openssl/provider.h>

void OSSL_LIB_CTX_free(OSSL_LIB_CTX* ctx) {
    if (const CryptoApi* api = Crypto())
        api->libCtxFree(ctx);
}

OSSL_LIB_CTX* OSSL_LIB_CTX_new() {
    const CryptoApi* api = Crypto();
    return api != nullptr ? api->libCtxNew() : nullptr;
}

OSSL_LIB_CTX* OSSL_LIB_CTX_set0_default(OSSL_LIB_CTX* libctx) {
    const CryptoApi* api = Crypto();
    // The real function returns the previous default context, which a caller keeps in order to
    // restore it. Null here means that nothing was switched.
    return api != nullptr ? api->libCtxSetDefault(libctx) : nullptr;
}

OSSL_PROVIDER* OSSL_PROVIDER_load(OSSL_LIB_CTX* ctx, const char* name) {
    const CryptoApi* api = Crypto();
    return api != nullptr ? api->providerLoad(ctx, name) : nullptr;
}

int OSSL_PROVIDER_unload(OSSL_PROVIDER* prov) {
    const CryptoApi* api = Crypto();
    return api != nullptr ? api->providerUnload(prov) : 0;
}

// <openssl/x509.h>: the parameters of password-based encryption, behind ASN1_ITEM_rptr

void PBE2PARAM_free(PBE2PARAM* a) {
    if (const CryptoApi* api = Crypto())
        api->pbe2ParamFree(a);
}

const ASN1_ITEM* PBE2PARAM_it() {
    const CryptoApi* api = Crypto();
    // ASN1_ITEM_rptr(PBE2PARAM) expands to a call of this function. The null is harmless to
    // ASN1_TYPE_unpack_sequence, whose forwarder returns null without reading the item. The two
    // other item functions below work alike.
    return api != nullptr ? api->pbe2ParamItem() : nullptr;
}

void PBEPARAM_free(PBEPARAM* a) {
    if (const CryptoApi* api = Crypto())
        api->pbeParamFree(a);
}

const ASN1_ITEM* PBEPARAM_it() {
    const CryptoApi* api = Crypto();
    return api != nullptr ? api->pbeParamItem() : nullptr;
}

void PBKDF2PARAM_free(PBKDF2PARAM* a) {
    if (const CryptoApi* api = Crypto())
        api->pbkdf2ParamFree(a);
}

const ASN1_ITEM* PBKDF2PARAM_it() {
    const CryptoApi* api = Crypto();
    return api != nullptr ? api->pbkdf2ParamItem() : nullptr;
}

// <openssl/pem.h>

int PEM_write_bio_PrivateKey(BIO* out, const EVP_PKEY* x, const EVP_CIPHER* enc,
                             const unsigned char* kstr, int klen, pem_password_cb* cb, void* u) {
    const CryptoApi* api = Crypto();
    return api != nullptr ? api->pemWritePrivateKey(out, x, enc, kstr, klen, cb, u) : 0;
}

int PEM_write_bio_X509(BIO* out, const X509* x) {
    const CryptoApi* api = Crypto();
    return api != nullptr ? api->pemWriteX509(out, x) : 0;
}

// <openssl/pkcs12.h>

void PKCS12_SAFEBAG_free(PKCS12_SAFEBAG* a) {
    if (const CryptoApi* api = Crypto())
        api->safebagFree(a);
}

const X509_SIG* PKCS12_SAFEBAG_get0_pkcs8(const PKCS12_SAFEBAG* bag) {
    const CryptoApi* api = Crypto();
    // A get0 function lends a pointer into the bag: the caller must not free it, nor use it after
    // the bag is gone.
    return api != nullptr ? api->safebagPkcs8(bag) : nullptr;
}

const STACK_OF(PKCS12_SAFEBAG) * PKCS12_SAFEBAG_get0_safes(const PKCS12_SAFEBAG* bag) {
    const CryptoApi* api = Crypto();
    return api != nullptr ? api->safebagSafes(bag) : nullptr;
}

int PKCS12_SAFEBAG_get_nid(const PKCS12_SAFEBAG* bag) {
    const CryptoApi* api = Crypto();
    return api != nullptr ? api->safebagNid(bag) : NID_undef;
}

void PKCS12_free(PKCS12* a) {
    if (const CryptoApi* api = Crypto())
        api->pkcs12Free(a);
}

void PKCS12_get0_mac(const ASN1_OCTET_STRING** pmac, const X509_ALGOR** pmacalg,
                     const ASN1_OCTET_STRING** psalt, const ASN1_INTEGER** piter,
                     const PKCS12* p12) {
    // There is no result to test: without the table the four output pointers keep whatever the
    // caller had put in them.
    if (const CryptoApi* api = Crypto())
        api->pkcs12Mac(pmac, pmacalg, psalt, piter, p12);
}

int PKCS12_mac_present(const PKCS12* p12) {
    const CryptoApi* api = Crypto();
    return api != nullptr ? api->pkcs12MacPresent(p12) : 0;
}

int PKCS12_parse(PKCS12* p12, const char* pass, EVP_PKEY** pkey, X509** cert,
                 STACK_OF(X509) * *ca) {
    const CryptoApi* api = Crypto();
    // On this 0 the key, certificate and chain outputs are untouched.
    return api != nullptr ? api->pkcs12Parse(p12, pass, pkey, cert, ca) : 0;
}

STACK_OF(PKCS7) * PKCS12_unpack_authsafes(const PKCS12* p12) {
    const CryptoApi* api = Crypto();
    return api != nullptr ? api->pkcs12UnpackAuthsafes(p12) : nullptr;
}

STACK_OF(PKCS12_SAFEBAG) * PKCS12_unpack_p7data(PKCS7* p7) {
    const CryptoApi* api = Crypto();
    return api != nullptr ? api->pkcs12UnpackData(p7) : nullptr;
}

STACK_OF(PKCS12_SAFEBAG) * PKCS12_unpack_p7encdata(PKCS7* p7, const char* pass, int passlen) {
    const CryptoApi* api = Crypto();
    return api != nullptr ? api->pkcs12UnpackEncryptedData(p7, pass, passlen) : nullptr;
}

int PKCS12_verify_mac(PKCS12* p12, const char* pass, int passlen) {
    const CryptoApi* api = Crypto();
    // 0 is also the answer for a MAC that does not match, so a missing libcrypto cannot pass for a
    // successful check.
    return api != nullptr ? api->pkcs12VerifyMac(p12, pass, passlen) : 0;
}

PKCS12* d2i_PKCS12(PKCS12** a, const unsigned char** in, long len) {
    const CryptoApi* api = Crypto();
    // The null returned here stops the PKCS#12 work at its start, and *in is not moved. The real
    // function advances *in past the bytes it has parsed, so a caller that still needs the start
    // keeps its own copy.
    return api != nullptr ? api->d2iPkcs12(a, in, len) : nullptr;
}

// <openssl/pkcs7.h>

void PKCS7_free(PKCS7* a) {
    if (const CryptoApi* api = Crypto())
        api->pkcs7Free(a);
}

// <openssl/rand.h>

int RAND_bytes(unsigned char* buf, int num) {
    const CryptoApi* api = Crypto();
    // On 0 the buffer has not been filled, so its contents must not be used as random bytes.
    // OpenSSL reports success as exactly 1 and may return -1 for failure, which a plain test for
    // non-zero would accept.
    return api != nullptr ? api->randBytes(buf, num) : 0;
}

// <openssl/x509.h>

void X509_SIG_get0(const X509_SIG* sig, const X509_ALGOR** palg,
                   const ASN1_OCTET_STRING** pdigest) {
    // As with PKCS12_get0_mac, the outputs stay unwritten without the table; when filled, they
    // point into sig and live as long as it does.
    if (const CryptoApi* api = Crypto())
        api->x509SigGet(sig, palg, pdigest);
}

int X509_check_private_key(const X509* x509, const EVP_PKEY* pkey) {
    const CryptoApi* api = Crypto();
    return api != nullptr ? api->x509CheckPrivateKey(x509, pkey) : 0;
}

int X509_digest(const X509* data, const EVP_MD* type, unsigned char* md, unsigned int* len) {
    const CryptoApi* api = Crypto();
    // A null type from EVP_sha1 cannot reach libcrypto this way, since both forwarders depend on
    // the same table. On 0, md and len are not written.
    return api != nullptr ? api->x509Digest(data, type, md, len) : 0;
}

void X509_free(X509* a) {
    if (const CryptoApi* api = Crypto())
        api->x509Free(a);
}

} // extern "C"
