#pragma once
// The client certificate of a call: a PKCS#12 file (.pfx, .p12) with its private key, named by
// "CertificateFile" or found by its SHA-1 thumbprint among the user's certificate files (the
// personal certificate store of this tool). It is opened with an empty passphrase, else with the
// password, and handed to libcurl in memory as PEM: the key never goes to a file.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace quendarix {

class ClientCertificate {
public:
    ClientCertificate() = default;
    ClientCertificate(const ClientCertificate&) = delete;
    ClientCertificate& operator=(const ClientCertificate&) = delete;
    ~ClientCertificate();

    std::string certificates; // PEM: the certificate, then the other certificates of the file
    std::string key;          // PEM, unencrypted: held in memory only and wiped with the object
    std::string thumbprint;   // SHA-1 of the certificate, 40 upper-case hex digits
    std::filesystem::path file;
};

// "ab:CD 12 …" -> "ABCD12…": spaces, colons, the invisible left-to-right mark that copying from
// a certificate dialog brings, and letter case do not count. Throws LibraryError (input type)
// naming the field when 40 hex digits do not remain.
std::string NormalizeThumbprint(std::string_view text);

// $XDG_DATA_HOME/Brelim/certificates (default ~/.local/share/Brelim/certificates); empty when
// no home folder is known.
std::filesystem::path CertificateFolder();

// With `file`: opens it (and with a thumbprint its certificate must have it). Without: the
// first *.pfx or *.p12 file of `folder` (by name) whose certificate has `thumbprint`. Each file
// is tried with an empty passphrase, then with `password`. Throws LibraryError: input type for a
// missing or unreadable file, "certifikat-chyba" for everything else (not PKCS#12, a wrong
// passphrase, no key, a thumbprint that does not match or that no file has). The password never
// appears in a message.
std::unique_ptr<ClientCertificate> LoadClientCertificate(const std::filesystem::path& file,
                                                         std::string_view thumbprint,
                                                         std::string_view password,
                                                         const std::filesystem::path& folder);

} // namespace quendarix
