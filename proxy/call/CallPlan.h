#pragma once
// The plan of one call: all that the interface, its method and the parameters decide before
// anything is read, written or sent. Making the plan checks every parameter, so a call with bad
// input fails before it touches a file; it does no I/O itself.

#include "catalogue/Catalogue.h"
#include "common/Parameters.h"
#include "mime/Mtom.h"
#include "soap/Envelope.h"
#include "transport/Transport.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quendarix {

// How the request goes out. A request file without binary data is sent as it is and checked
// while it goes (the staged way when the file cannot be: see StreamRequestFile); the form's data
// and a request with binary data are staged first, as the marker's place must be known before
// the first byte goes out.
enum class RequestPath : std::uint8_t { Streamed, Staged };

// The WS-Security UsernameToken among the header blocks.
enum class UsernameToken : std::uint8_t { None, PasswordText, PasswordDigest };

// Views into the Parameters it was made from: they must outlive the plan.
struct CallPlan {
    const Interface* service = nullptr;
    const Operation* operation = nullptr;

    // The transfer: URL, proxy, HTTP authentication (its password is added only when the request
    // is sent), TLS, time-out, answer limit and SOAP action. The body, its content type, the
    // client certificate and the answer's file come with the request.
    HttpRequest http;

    XmlSource request;                // the form's data, else the request file
    std::filesystem::path binaryFile; // empty: no binary data
    std::string binaryName;           // the binary data file as messages name it

    // The WS-Addressing headers' namespace when the operation uses addressing (the SOAP action is
    // then its action), else empty.
    std::string_view wsaNamespace;

    // The header blocks, in their order: the ticket, the addressing headers, then the
    // UsernameToken (see usernameToken).
    std::optional<XmlSource> ticket;
    std::string_view user; // for the UsernameToken

    // The client certificate, by its file, its thumbprint (normalised) or both.
    std::filesystem::path certificateFile;
    std::string thumbprint;

    std::string_view outputPath; // empty: the answer is read, judged and not kept
    MtomDecoding attachments;    // where an MTOM answer's attachments go (no folder: inline)

    // The port's SOAP version: a request wrapped into an envelope goes with it; a request that is
    // an envelope already keeps its own (known once it is read).
    SoapVersion portVersion = SoapVersion::Soap11;
    RequestPath path = RequestPath::Staged;
    UsernameToken usernameToken = UsernameToken::None;
    bool useMtom = false;
    // An HTTP 400 hints at a missing client certificate: TLS without one.
    bool suggestCertificate = false;

    // Whether the call adds header blocks: a ticket, the addressing headers or a UsernameToken.
    [[nodiscard]] bool WantsHeaderBlocks() const {
        return ticket.has_value() || !wsaNamespace.empty() || usernameToken != UsernameToken::None;
    }
    [[nodiscard]] bool WantsCertificate() const {
        return !certificateFile.empty() || !thumbprint.empty();
    }
};

// Checks the parameters and plans the call of the method named by "Method" on `service`'s port.
// Throws LibraryError (input type) for the first problem found: no interface, an unknown method,
// a value that is not valid, no address, no request.
CallPlan PlanCall(const Interface* service, const Parameters& parameters);

// The operation `name` stands for: a listed method name (GetSupportedMethods), a real name, or
// the beginning of one listed name (the tool cuts long names; see catalogue/ListedNames.h).
// Throws LibraryError (input type) for none or several.
const Operation& FindOperation(const Interface& service, std::string_view name);

// The HTTP Content-Type of a SOAP request sent without MTOM; SOAP 1.2 carries the action in it.
std::string SoapContentType(SoapVersion version, const std::string& action);

} // namespace quendarix
