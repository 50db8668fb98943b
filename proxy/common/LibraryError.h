#pragma once
// The structured failure of the client library. Thrown inside the library as a C++ exception and
// turned into the "last error" at the export boundary; it never crosses an export.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quendarix {

// Error types, as reported in GetErrorProperties' error type (at most 29 bytes each).
inline constexpr const char* kTypeOther = "jina-chyba";         // no particular type
inline constexpr const char* kTypeSoapFault = "soap-chyba";     // the service answered a fault
inline constexpr const char* kTypeHttp = "http-chyba";          // HTTP error status, no fault
inline constexpr const char* kTypeConnection = "spojeni-chyba"; // connect, DNS, proxy, TLS
inline constexpr const char* kTypeTimeout = "casovy-limit";     // the time-out elapsed
inline constexpr const char* kTypeInput = "vstup-chyba";        // a bad parameter or input file
inline constexpr const char* kTypeCatalogue = "katalog-chyba";  // WSDL files, interfaces, methods
inline constexpr const char* kTypeMessageSize = "velikost-zpravy"; // answer over MaxMessageSize
inline constexpr const char* kTypeAnswer = "odpoved-chyba"; // not SOAP, or a broken MTOM answer
inline constexpr const char* kTypeCertificate = "certifikat-chyba"; // the client certificate

struct LibraryError : std::runtime_error {
    // `message` is the Czech text for the user (also what GetError gives).
    explicit LibraryError(const std::string& message, std::string errorType = kTypeOther,
                          std::int32_t errorCode = 0, std::int32_t additionalCode = 0,
                          std::string technicalDescription = {}, std::string userDescription = {})
        : std::runtime_error(message), type(std::move(errorType)), code(errorCode),
          additional(additionalCode), technical(std::move(technicalDescription)),
          user(std::move(userDescription)) {}

    std::string type;
    std::int32_t code = 0;       // HTTP status, when there was one
    std::int32_t additional = 0; // libcurl's code, when the transfer failed
    std::string technical;       // fault code, subcodes and detail, or libcurl's error text
    std::string user;            // fault string / reason
};

} // namespace quendarix
