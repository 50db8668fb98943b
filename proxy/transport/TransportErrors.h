#pragma once
// The Czech texts of the transport's failures, in one place: a failed transfer (one table from
// libcurl's codes to error types and messages), libcurl itself, and the client certificate. Each
// names the form field that can fix it.

#include "common/LibraryError.h"
#include "transport/Transport.h"

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quendarix::errors {

// ---- A failed transfer

// How a transfer ended, as far as its failure depends on it.
struct TransferOutcome {
    CURLcode code = CURLE_OK;
    std::string technical;       // libcurl's own text
    long status = 0;             // the final answer's HTTP status, when one came
    long connectStatus = 0;      // the proxy's answer to CONNECT, when one came
    bool answerTooLarge = false; // the answer outgrew the limit
    bool writeFailed = false;    // the answer's file could not be written
};

// The failure of a transfer of `request`: its error type, its message naming what to fix, the
// HTTP status where one belongs, libcurl's code as the additional code and its text as the
// technical description.
LibraryError TransferFailure(const TransferOutcome& outcome, const HttpRequest& request);

// ---- libcurl
LibraryError CurlUnavailable();
LibraryError CurlOptionRefused();
LibraryError HeadersOutOfMemory();
LibraryError HeaderControlCharacter();
// What came back is not HTTP at all (another protocol on the port, garbage).
LibraryError NotHttpAnswer(const HttpRequest& request, int code, std::string technical);
LibraryError AnswerNotWritten();

// ---- The client certificate
LibraryError OpenSslUnavailable();
LibraryError InvalidThumbprint(std::string_view text);
LibraryError ThumbprintNotComputed(std::string technical);
LibraryError CertificateNotConverted(std::string technical);
LibraryError CertificateFileTooLarge(const std::filesystem::path& file);
LibraryError CertificateFileUnreadable(const std::filesystem::path& file);
LibraryError CertificateWithoutKey(const std::filesystem::path& file);
LibraryError KeyWithoutCertificate(const std::filesystem::path& file);
LibraryError KeyNotOfCertificate(const std::filesystem::path& file, std::string technical);
LibraryError NotPkcs12(const std::filesystem::path& file, std::string technical);
// The file needs a passphrase: none was given (`passwordGiven` false) or the password is not it.
LibraryError CertificatePassphrase(const std::filesystem::path& file, bool passwordGiven,
                                   std::string technical);
LibraryError CertificateDamaged(const std::filesystem::path& file, std::string technical);
// The file asks for more rounds of key derivation than `limit` (UINT64_MAX: a nonsensical count).
LibraryError CertificateTooCostly(const std::filesystem::path& file, std::uint64_t asked,
                                  std::uint64_t limit);
LibraryError ThumbprintMismatch(const std::filesystem::path& file, std::string_view found,
                                std::string_view wanted);

// What the search of the certificate folder for a thumbprint found.
struct CertificateSearch {
    std::string_view thumbprint;
    std::filesystem::path folder;
    std::size_t candidates = 0;         // certificate files in the folder
    std::string keyless;                // a file with the certificate but without its key
    std::vector<std::string> closed;    // files that did not open with either passphrase
    std::vector<std::string> tooCostly; // files that ask for absurd work, never opened
    std::uint64_t maxIterations = 0;    // the bound they exceed
};
LibraryError ThumbprintNotFound(const CertificateSearch& search);

} // namespace quendarix::errors
