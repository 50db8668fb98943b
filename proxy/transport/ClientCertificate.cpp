#include "transport/ClientCertificate.h"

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
#include <functional>
#include <vector>

namespace quendarix {

namespace {

namespace fs = std::filesystem;

// A PKCS#12 file holds a few certificates; anything far larger is something else.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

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

std::string Hex(const unsigned char* bytes, unsigned int size) {
    static constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0xF];
    }
    return hex;
}

std::string Thumbprint(X509* certificate) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (X509_digest(certificate, EVP_sha1(), digest.data(), &size) != 1)
        throw errors::ThumbprintNotComputed(OpenSslErrors());
    return Hex(digest.data(), size);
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

enum class Opening : std::uint8_t { Opened, NotPkcs12, WrongPassphrase, Unreadable };

struct OpenedFile {
    Opening result = Opening::Unreadable;
    Key key;
    Certificate certificate;
    Certificates chain;
    std::string technical;
};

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
    bool parsed = PKCS12_parse(p12.get(), passphrase, &key, &certificate, &chain) == 1;
    if (!parsed && PKCS12_mac_present(p12.get()) != 1 && !secret.empty()) {
        // No MAC to tell: the password is the other candidate.
        ERR_clear_error();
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
    std::string keyless; // a file with the certificate but without its key
    for (const fs::path& candidate : candidates) {
        std::string bytes;
        try {
            bytes = ReadCertificateFile(candidate);
        } catch (const LibraryError&) {
            closed.push_back(candidate.filename().string());
            continue;
        }
        OpenedFile opened = OpenPkcs12(bytes, password);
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
    throw errors::ThumbprintNotFound(
        {thumbprint, folder, candidates.size(), std::move(keyless), std::move(closed)});
}

} // namespace quendarix
