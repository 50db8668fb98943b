#include "transport/ClientCertificate.h"

#include "base/Hex.h"
#include "common/Files.h"
#include "common/LibraryError.h"
#include "common/Parameters.h"
#include "common/Text.h"
#include "transport/TransportErrors.h"

#include "base/XdgFolders.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace quendarix {

namespace {

namespace fs = std::filesystem;

// A PKCS#12 file holds a few certificates; anything far larger is something else.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

// The most rounds of key derivation (of the MAC's key, and of each encryption's) a file may ask
// for. Real files ask for 2,048 (OpenSSL), 2,000 (Windows) or 10,000 (Java); a round costs about
// a third of a microsecond, so this keeps a file to a fraction of a second per passphrase tried,
// where 2^31-1 rounds would take minutes each, out of reach of the call's time-out.
constexpr std::uint64_t kMaxIterations = 1'000'000;
// Safe contents may nest bags of safe contents; real files use one level.
constexpr int kMaxBagDepth = 8;

template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* object) const { Free(object); }
};
using Pkcs12 = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using LibraryContext = std::unique_ptr<OSSL_LIB_CTX, Deleter<OSSL_LIB_CTX, OSSL_LIB_CTX_free>>;

void FreeCertificates(STACK_OF(X509) * stack) {
    sk_X509_pop_free(stack, X509_free);
}
using Certificates = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeCertificates>>;

void UnloadProvider(OSSL_PROVIDER* provider) {
    OSSL_PROVIDER_unload(provider);
}
using Provider = std::unique_ptr<OSSL_PROVIDER, Deleter<OSSL_PROVIDER, UnloadProvider>>;

// OpenSSL's queued errors as one line, the queue emptied (libcurl reads it after a handshake).
std::string OpenSslErrors() {
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        std::array<char, 256> line{};
        ERR_error_string_n(code, line.data(), line.size());
        if (!text.empty())
            text += "; ";
        text += line.data();
    }
    return text;
}

// A library context of our own, with the legacy provider beside the default one: files exported
// by older systems protect the certificate with RC2 or 3DES, which OpenSSL 3 keeps there. While
// the object lives it is this thread's default context, so the process's own stays as it was.
class LegacyAwareContext {
public:
    LegacyAwareContext() : context_(OSSL_LIB_CTX_new()) {
        if (!context_)
            throw errors::OpenSslUnavailable();
        defaultProvider_.reset(OSSL_PROVIDER_load(context_.get(), "default"));
        // Without the legacy module only current algorithms can be read; that is no failure.
        legacyProvider_.reset(OSSL_PROVIDER_load(context_.get(), "legacy"));
        ERR_clear_error();
        previous_ = OSSL_LIB_CTX_set0_default(context_.get());
    }
    LegacyAwareContext(const LegacyAwareContext&) = delete;
    LegacyAwareContext& operator=(const LegacyAwareContext&) = delete;
    ~LegacyAwareContext() {
        OSSL_LIB_CTX_set0_default(previous_);
        legacyProvider_.reset();
        defaultProvider_.reset();
    }

private:
    LibraryContext context_;
    Provider defaultProvider_;
    Provider legacyProvider_;
    OSSL_LIB_CTX* previous_ = nullptr;
};

std::string Thumbprint(X509* certificate) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (X509_digest(certificate, EVP_sha1(), digest.data(), &size) != 1)
        throw errors::ThumbprintNotComputed(OpenSslErrors());
    return base::HexOf(std::span(digest.data(), size));
}

std::string Pem(const std::function<int(BIO*)>& write) {
    // Secure memory for the key's text where OpenSSL has it; freed with its bytes cleared.
    const Bio bio(BIO_new(BIO_s_secmem()));
    if (!bio || write(bio.get()) != 1)
        throw errors::CertificateNotConverted(OpenSslErrors());
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return {data, static_cast<std::size_t>(size)};
}

enum class Opening : std::uint8_t { Opened, NotPkcs12, WrongPassphrase, Unreadable, TooCostly };

struct OpenedFile {
    Opening result = Opening::Unreadable;
    Key key;
    Certificate certificate;
    Certificates chain;
    std::string technical;
    std::uint64_t iterations = 0; // TooCostly: what the file asked for
};

void FreeSafes(STACK_OF(PKCS7) * stack) {
    sk_PKCS7_pop_free(stack, PKCS7_free);
}
using Safes = std::unique_ptr<STACK_OF(PKCS7), Deleter<STACK_OF(PKCS7), FreeSafes>>;
void FreeBags(STACK_OF(PKCS12_SAFEBAG) * stack) {
    sk_PKCS12_SAFEBAG_pop_free(stack, PKCS12_SAFEBAG_free);
}
using Bags = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), Deleter<STACK_OF(PKCS12_SAFEBAG), FreeBags>>;

// A count as a number; one beyond any bound when it is negative or does not fit.
std::uint64_t Count(const ASN1_INTEGER* value) {
    std::uint64_t count = 0;
    return ASN1_INTEGER_get_uint64(&count, value) == 1 ? count : UINT64_MAX;
}

// The rounds of key derivation a password-based encryption asks for: PKCS#12 and PKCS#5 v1
// schemes, or PBES2 with PBKDF2. 0 for anything else (OpenSSL bounds scrypt by memory).
std::uint64_t PbeIterations(const X509_ALGOR* algorithm) {
    const ASN1_TYPE* parameters = algorithm->parameter;
    if (parameters == nullptr || parameters->type != V_ASN1_SEQUENCE)
        return 0;
    if (OBJ_obj2nid(algorithm->algorithm) == NID_pbes2) {
        const std::unique_ptr<PBE2PARAM, Deleter<PBE2PARAM, PBE2PARAM_free>> pbes2(
            static_cast<PBE2PARAM*>(
                ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), parameters)));
        if (!pbes2 || pbes2->keyfunc == nullptr ||
            OBJ_obj2nid(pbes2->keyfunc->algorithm) != NID_id_pbkdf2)
            return 0;
        const std::unique_ptr<PBKDF2PARAM, Deleter<PBKDF2PARAM, PBKDF2PARAM_free>> pbkdf2(
            static_cast<PBKDF2PARAM*>(
                ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbes2->keyfunc->parameter)));
        return pbkdf2 ? Count(pbkdf2->iter) : 0;
    }
    const std::unique_ptr<PBEPARAM, Deleter<PBEPARAM, PBEPARAM_free>> pbe(
        static_cast<PBEPARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), parameters)));
    return pbe ? Count(pbe->iter) : 0;
}

// The most rounds the bags ask for: of each shrouded key, and (nested) of bags of bags.
std::uint64_t BagIterations(const STACK_OF(PKCS12_SAFEBAG) * bags, int depth) {
    std::uint64_t most = 0;
    for (int i = 0; bags != nullptr && i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
        if (PKCS12_SAFEBAG_get_nid(bag) == NID_pkcs8ShroudedKeyBag) {
            const X509_ALGOR* algorithm = nullptr;
            X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &algorithm, nullptr);
            most = std::max(most, algorithm != nullptr ? PbeIterations(algorithm) : 0);
        } else if (PKCS12_SAFEBAG_get_nid(bag) == NID_safeContentsBag) {
            most = depth >= kMaxBagDepth
                       ? UINT64_MAX
                       : std::max(most, BagIterations(PKCS12_SAFEBAG_get0_safes(bag), depth + 1));
        }
    }
    return most;
}

// The most rounds of key derivation opening the file would cost: its MAC, the encryption of its
// encrypted parts, and each key's. The inside of an encrypted part is looked into only with a
// `passphrase` (opening it costs rounds already checked); without one its keys count later.
std::uint64_t MostIterations(const PKCS12* p12, const std::optional<const char*>& passphrase) {
    std::uint64_t most = 0;
    if (PKCS12_mac_present(p12) == 1) {
        const ASN1_INTEGER* iterations = nullptr;
        PKCS12_get0_mac(nullptr, nullptr, nullptr, &iterations, p12);
        most = iterations != nullptr ? Count(iterations) : 1;
    }
    const Safes safes(PKCS12_unpack_authsafes(p12));
    for (int i = 0; safes && i < sk_PKCS7_num(safes.get()); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes.get(), i);
        const int kind = OBJ_obj2nid(safe->type);
        if (kind == NID_pkcs7_data) {
            const Bags bags(PKCS12_unpack_p7data(safe));
            most = std::max(most, BagIterations(bags.get(), 0));
        } else if (kind == NID_pkcs7_encrypted && safe->d.encrypted != nullptr &&
                   safe->d.encrypted->enc_data != nullptr) {
            const std::uint64_t own = PbeIterations(safe->d.encrypted->enc_data->algorithm);
            most = std::max(most, own);
            if (passphrase && own <= kMaxIterations) {
                const char* secret = *passphrase;
                const Bags bags(PKCS12_unpack_p7encdata(
                    safe, secret, secret == nullptr ? 0 : static_cast<int>(std::strlen(secret))));
                most = std::max(most, BagIterations(bags.get(), 0));
            }
        }
    }
    ERR_clear_error();
    return most;
}

// Opens the bytes of a PKCS#12 file: empty passphrase first (both of its encodings), then the
// password. The MAC tells which one is right before anything is decrypted.
OpenedFile OpenPkcs12(const std::string& bytes, std::string_view password) {
    OpenedFile opened;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data()); // NOLINT
    const Pkcs12 p12(d2i_PKCS12(nullptr, &data, static_cast<long>(bytes.size())));
    if (!p12) {
        opened.result = Opening::NotPkcs12;
        opened.technical = OpenSslErrors();
        return opened;
    }
    // Every count is checked before a round is spent: the MAC's and the encryptions' first,
    // the keys inside encrypted parts once a passphrase opens them.
    const auto tooCostly = [&](std::uint64_t iterations) {
        if (iterations <= kMaxIterations)
            return false;
        opened.result = Opening::TooCostly;
        opened.iterations = iterations;
        return true;
    };
    if (tooCostly(MostIterations(p12.get(), std::nullopt)))
        return opened;
    std::string secret(password);
    const WipeGuard wipeSecret(secret);
    const char* passphrase = nullptr;
    if (PKCS12_mac_present(p12.get()) == 1) {
        if (PKCS12_verify_mac(p12.get(), nullptr, 0) == 1) {
            passphrase = nullptr;
        } else if (PKCS12_verify_mac(p12.get(), "", 0) == 1) {
            passphrase = "";
        } else if (!secret.empty() && PKCS12_verify_mac(p12.get(), secret.c_str(),
                                                        static_cast<int>(secret.size())) == 1) {
            passphrase = secret.c_str();
        } else {
            opened.result = Opening::WrongPassphrase;
            opened.technical = OpenSslErrors();
            return opened;
        }
    }
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    if (tooCostly(MostIterations(p12.get(), passphrase)))
        return opened;
    bool parsed = PKCS12_parse(p12.get(), passphrase, &key, &certificate, &chain) == 1;
    if (!parsed && PKCS12_mac_present(p12.get()) != 1 && !secret.empty()) {
        // No MAC to tell: the password is the other candidate.
        ERR_clear_error();
        if (tooCostly(MostIterations(p12.get(), secret.c_str())))
            return opened;
        parsed = PKCS12_parse(p12.get(), secret.c_str(), &key, &certificate, &chain) == 1;
    }
    opened.key.reset(key);
    opened.certificate.reset(certificate);
    opened.chain.reset(chain);
    if (!parsed) {
        opened.technical = OpenSslErrors();
        opened.result =
            PKCS12_mac_present(p12.get()) == 1 ? Opening::Unreadable : Opening::WrongPassphrase;
        return opened;
    }
    opened.result = Opening::Opened;
    return opened;
}

std::string ReadCertificateFile(const fs::path& path) {
    const UniqueFile file = OpenInputFile(path, Info(Param::CertificateFile).field);
    std::string bytes;
    std::array<char, 16384> block{};
    while (const std::size_t n = std::fread(block.data(), 1, block.size(), file.get())) {
        bytes.append(block.data(), n);
        if (bytes.size() > kMaxFileBytes)
            throw errors::CertificateFileTooLarge(path);
    }
    if (std::ferror(file.get()) != 0)
        throw errors::CertificateFileUnreadable(path);
    return bytes;
}

std::unique_ptr<ClientCertificate> Take(OpenedFile& opened, const fs::path& path) {
    if (!opened.key)
        throw errors::CertificateWithoutKey(path);
    if (!opened.certificate)
        throw errors::KeyWithoutCertificate(path);
    if (X509_check_private_key(opened.certificate.get(), opened.key.get()) != 1)
        throw errors::KeyNotOfCertificate(path, OpenSslErrors());
    auto result = std::make_unique<ClientCertificate>();
    result->file = path;
    result->thumbprint = Thumbprint(opened.certificate.get());
    X509* certificate = opened.certificate.get();
    STACK_OF(X509)* chain = opened.chain.get();
    result->certificates = Pem([&](BIO* bio) {
        if (PEM_write_bio_X509(bio, certificate) != 1)
            return 0;
        for (int i = 0; chain != nullptr && i < sk_X509_num(chain); ++i) {
            if (PEM_write_bio_X509(bio, sk_X509_value(chain, i)) != 1)
                return 0;
        }
        return 1;
    });
    EVP_PKEY* key = opened.key.get();
    result->key = Pem([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
    return result;
}

[[noreturn]] void OpenFailure(const OpenedFile& opened, const fs::path& path,
                              std::string_view password) {
    switch (opened.result) {
    case Opening::TooCostly:
        throw errors::CertificateTooCostly(path, opened.iterations, kMaxIterations);
    case Opening::NotPkcs12:
        throw errors::NotPkcs12(path, opened.technical);
    case Opening::WrongPassphrase:
        throw errors::CertificatePassphrase(path, !password.empty(), opened.technical);
    default:
        throw errors::CertificateDamaged(path, opened.technical);
    }
}

bool IsCertificateFileName(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".pfx" || extension == ".p12";
}

} // namespace

ClientCertificate::~ClientCertificate() {
    Wipe(key);
}

std::string NormalizeThumbprint(std::string_view text) {
    constexpr std::string_view kLeftToRightMark = "\xE2\x80\x8E";
    std::string digits;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == ':')
            continue;
        if (text.substr(i, kLeftToRightMark.size()) == kLeftToRightMark) {
            i += kLeftToRightMark.size() - 1;
            continue;
        }
        digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const bool hex = std::all_of(digits.begin(), digits.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
    });
    if (digits.size() != 40 || !hex)
        throw errors::InvalidThumbprint(text);
    return digits;
}

fs::path CertificateFolder() {
    const fs::path data = base::XdgFolder("XDG_DATA_HOME", fs::path(".local") / "share");
    return data.empty() ? fs::path() : data / "Brelim" / "certificates";
}

std::unique_ptr<ClientCertificate> LoadClientCertificate(const fs::path& file,
                                                         std::string_view thumbprint,
                                                         std::string_view password,
                                                         const fs::path& folder) {
    const LegacyAwareContext context;
    ERR_clear_error();
    if (!file.empty()) {
        const std::string bytes = ReadCertificateFile(file);
        OpenedFile opened = OpenPkcs12(bytes, password);
        if (opened.result != Opening::Opened)
            OpenFailure(opened, file, password);
        auto certificate = Take(opened, file);
        if (!thumbprint.empty() && certificate->thumbprint != thumbprint)
            throw errors::ThumbprintMismatch(file, certificate->thumbprint, thumbprint);
        return certificate;
    }

    // The thumbprint alone: the user's certificate files, in the order of their names.
    std::vector<fs::path> candidates;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && IsCertificateFileName(it->path()))
            candidates.push_back(it->path());
    }
    std::sort(candidates.begin(), candidates.end());
    std::vector<std::string> closed;
    std::vector<std::string> tooCostly; // files that ask for absurd work, never opened
    std::string keyless;                // a file with the certificate but without its key
    for (const fs::path& candidate : candidates) {
        std::string bytes;
        try {
            bytes = ReadCertificateFile(candidate);
        } catch (const LibraryError&) {
            closed.push_back(candidate.filename().string());
            continue;
        }
        OpenedFile opened = OpenPkcs12(bytes, password);
        if (opened.result == Opening::TooCostly) {
            tooCostly.push_back(candidate.filename().string());
            continue;
        }
        if (opened.result != Opening::Opened) {
            closed.push_back(candidate.filename().string());
            continue;
        }
        if (opened.key && opened.certificate) {
            if (Thumbprint(opened.certificate.get()) == thumbprint)
                return Take(opened, candidate);
            continue;
        }
        // Without a key OpenSSL gives the certificates as the chain.
        bool match = false;
        for (int i = 0; opened.chain && i < sk_X509_num(opened.chain.get()); ++i)
            match = match || Thumbprint(sk_X509_value(opened.chain.get(), i)) == thumbprint;
        if (!match)
            continue;
        if (keyless.empty())
            keyless = candidate.filename().string();
    }
    ERR_clear_error();
    throw errors::ThumbprintNotFound({thumbprint, folder, candidates.size(), std::move(keyless),
                                      std::move(closed), std::move(tooCostly), kMaxIterations});
}

} // namespace quendarix
