#pragma once
// One HTTP POST over libcurl: the body streamed from its pieces (files and memory), the answer
// streamed into a file under a size limit. A GET (a service's description) goes the same way
// without a body.

#include "common/Deadline.h"
#include "common/Parameters.h"
#include "mime/UploadBody.h"
#include "transport/ClientCertificate.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace quendarix {

struct HttpAuth {
    // Asked: Basic or Digest, whichever the server asks for in its 401 challenge; nothing is sent
    // before it asks.
    enum class Scheme { None, Basic, Digest, Asked } scheme = Scheme::None;
    std::string user;
    std::string password;
};

struct HttpRequest {
    std::string url;
    std::string contentType; // POST only
    std::string soapAction;  // sent as the SOAPAction header when `soapActionHeader`
    bool soapActionHeader = false;
    UploadBody* body = nullptr; // POST only
    std::string proxy;          // empty: no proxy (the environment's proxy is not used)
    HttpAuth auth;
    TlsVersion tls = TlsVersion::Default;
    bool verifyPeer = true;
    const ClientCertificate* certificate = nullptr; // PEM in memory, for the TLS handshake
    long timeoutSeconds = kDefaultTimeoutSeconds;   // as the user set it, for the message
    Deadline deadline; // the whole call's: the transfer gets what is left; none: timeoutSeconds
    std::uint64_t maxAnswerBytes = kDefaultMaxMessageSize;
    std::FILE* answer = nullptr; // receives the body of the final answer
};

struct HttpAnswer {
    long status = 0;
    std::string contentType;
    std::string reasonPhrase;
    std::uint64_t size = 0;
    std::string redirect; // a redirect status's target (redirects are not followed)
};

// Throws LibraryError for everything that leaves no complete answer: the connection, TLS, the
// proxy, the time-out, an answer over the limit. An answer with an HTTP error status returns.
HttpAnswer Post(const HttpRequest& request);

// The same for a GET, with the same settings and failures; the body, its content type and the
// SOAP action are not used.
HttpAnswer Get(const HttpRequest& request);

} // namespace quendarix
