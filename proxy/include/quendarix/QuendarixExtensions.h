/*
 * Optional exports of the client library "Brelim.Tools.Quendarix_x64", beside the seven of
 * QuendarixApi.h. A caller looks each one up on its own (dlsym) and works without it: a library
 * that has only the seven stays a complete library, and the tool binds the seven exactly as
 * before.
 *
 * The conventions of QuendarixApi.h hold: 8-bit zero-terminated UTF-8, nonzero on success, 0 on
 * failure with the failure readable through GetError and GetErrorProperties, no C++ exception
 * crossing. One addition: a text output comes with `needed`, which may be null. When it is not,
 * it receives the size in bytes that the whole text takes, its terminating zero included, both
 * on success and when the buffer is too small. A text is never cut: a buffer that is too small
 * fails (the buffer then holds the empty text) and the message gives both sizes. A null buffer
 * with a capacity of 0 asks for the size only and fails the same way.
 */
#ifndef BRELIM_QUENDARIX_EXTENSIONS_H
#define BRELIM_QUENDARIX_EXTENSIONS_H

#include "quendarix/QuendarixApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The files that the last listing (GetSupportedInterfaces or GetSupportedMethods) skipped, one
 * line each, in the order they were read:
 *
 *     <line> TAB <file> TAB <reason> LF
 *
 * <line> is the decimal line of the fault in <file>, 0 when no line applies; <file> is the full
 * path of the file that was skipped; <reason> is a Czech sentence. Neither <file> nor <reason>
 * holds a control character: each one, and a backslash, is written as a C escape (\t, \n, \\ or
 * \xHH). The text is empty when nothing was skipped and before the first listing.
 */
QUENDARIX_EXPORT int32_t GetCatalogueReport(char* report, int32_t capacity, int32_t* needed);

/* GetRequestTemplate: the whole SOAP envelope (in the interface's SOAP version) instead of the
 * body element alone. */
#define QUENDARIX_TEMPLATE_ENVELOPE 1

/*
 * A sample request for one method, written from the WSDL's schema: by default the body element
 * that CallWebMethod wraps into an envelope (an "InputFile" as it is), with flags
 * QUENDARIX_TEMPLATE_ENVELOPE the whole envelope. `interfaceName` and `methodName` are found as
 * GetSupportedMethods and the "Method" parameter find them (a listed name, or the one name that
 * begins with the text). The interface chosen for CallWebMethod stays as it is.
 */
QUENDARIX_EXPORT int32_t GetRequestTemplate(const char* interfaceName, const char* methodName,
                                            int32_t flags, char* text, int32_t capacity,
                                            int32_t* needed);

/* ImportService: replace a service folder of the same name that is there already. */
#define QUENDARIX_IMPORT_REPLACE 1

/*
 * Adds a service from its address: downloads the WSDL at `url` (http or https) and every WSDL and
 * schema it imports or includes, into a folder of its own under the user's services folder, with
 * the locations rewritten to the local copies. The transfer follows the current parameters as a
 * call does: "Proxy", "Timeout" (for the whole import), "SecurityProtocol",
 * "AllowUnstrustedSslCertificate", "CertificateFile", "CertificateThumbprint", and "User" with
 * "Pwd" when the server asks for them. All files or none: a failure changes nothing on disk.
 * Without QUENDARIX_IMPORT_REPLACE a service folder of the same name already there fails the
 * import. On success `interfaces` receives the comma-separated names of the interfaces that the
 * imported files define, spelled as GetSupportedInterfaces now lists them.
 */
QUENDARIX_EXPORT int32_t ImportService(const char* url, int32_t flags, char* interfaces,
                                       int32_t capacity, int32_t* needed);

/* The error code (with the error type "katalog-chyba") of an import that found documents on
 * another server: see ImportServiceAllowing. */
#define QUENDARIX_IMPORT_ELSEWHERE_CODE 1

/*
 * ImportService, and the documents on another server that the caller allows. A document whose
 * address differs from `url` in scheme, host or port is fetched only when its address is a line
 * of `allowed` (LF-separated, as listed by the refusal; null or empty: none). ImportService
 * allows none. When the files name such documents that are not allowed, none of them is fetched
 * and the import fails once everything on the service's own server is read: error type
 * "katalog-chyba", error code QUENDARIX_IMPORT_ELSEWHERE_CODE, the message lists the addresses in
 * Czech and the technical description holds them, one per line ending in LF, for the caller to
 * show and, once the user agrees, to pass in `allowed` on the next attempt (which may name further
 * documents on other servers in its turn).
 */
QUENDARIX_EXPORT int32_t ImportServiceAllowing(const char* url, int32_t flags, const char* allowed,
                                               char* interfaces, int32_t capacity, int32_t* needed);

/*
 * Judges an answer file against the schema of a method's output message in the WSDL description:
 * the body's elements must be the elements of the message's parts, each valid against the
 * description's schemas (its inline schemas and the local files they import or include).
 * `interfaceName` and `methodName` are found as for GetRequestTemplate; the interface chosen for
 * CallWebMethod stays as it is. Nonzero when the answer was judged: `reason` then receives the
 * empty text when it is valid, or a Czech sentence with the validator's reason (and the line)
 * when it is not. 0 when it cannot be judged (the file cannot be read or is not XML, the method
 * is rpc or encoded, the description's schemas do not compile), with the reason readable through
 * GetError.
 */
QUENDARIX_EXPORT int32_t ValidateAnswer(const char* interfaceName, const char* methodName,
                                        const char* answerFile, char* reason, int32_t capacity,
                                        int32_t* needed);

/*
 * The WS-Addressing of one method, found as GetRequestTemplate finds it: the empty text when its
 * requests carry no addressing headers, else one line
 *
 *     <namespace> TAB <required> TAB <action> LF
 *
 * <namespace> is the WS-Addressing namespace of the headers CallWebMethod adds, <required> "1"
 * when the description requires addressing and "0" when it only allows it, <action> the
 * wsa:Action of the method's requests, written as GetCatalogueReport writes its fields.
 */
QUENDARIX_EXPORT int32_t GetMethodAddressing(const char* interfaceName, const char* methodName,
                                             char* text, int32_t capacity, int32_t* needed);

#ifdef __cplusplus
}

#include <tuple>
#include <utility>

namespace quendarix {
using GetCatalogueReportFn = decltype(&::GetCatalogueReport);
using GetRequestTemplateFn = decltype(&::GetRequestTemplate);
using ImportServiceFn = decltype(&::ImportService);
using ImportServiceAllowingFn = decltype(&::ImportServiceAllowing);
using ValidateAnswerFn = decltype(&::ValidateAnswer);
using GetMethodAddressingFn = decltype(&::GetMethodAddressing);

/* The names a caller looks up; each one may be missing. */
inline constexpr const char* kGetCatalogueReportName = "GetCatalogueReport";
inline constexpr const char* kGetRequestTemplateName = "GetRequestTemplate";
inline constexpr const char* kImportServiceName = "ImportService";
inline constexpr const char* kImportServiceAllowingName = "ImportServiceAllowing";
inline constexpr const char* kGetMethodAddressingName = "GetMethodAddressing";
inline constexpr const char* kValidateAnswerName = "ValidateAnswer";

/* The optional entry points of one loaded library; each one stays null when the library lacks
 * it. */
struct OptionalExports {
    GetCatalogueReportFn getCatalogueReport = nullptr;
    GetRequestTemplateFn getRequestTemplate = nullptr;
    ImportServiceFn importService = nullptr;
    ImportServiceAllowingFn importServiceAllowing = nullptr;
    ValidateAnswerFn validateAnswer = nullptr;
    GetMethodAddressingFn getMethodAddressing = nullptr;
};

/* The table that callers look the optional exports up by: each name and the member of
 * OptionalExports that its address goes to. A new optional export is a member and a row. */
inline constexpr std::tuple kOptionalExports{
    std::pair{kGetCatalogueReportName, &OptionalExports::getCatalogueReport},
    std::pair{kGetRequestTemplateName, &OptionalExports::getRequestTemplate},
    std::pair{kImportServiceName, &OptionalExports::importService},
    std::pair{kImportServiceAllowingName, &OptionalExports::importServiceAllowing},
    std::pair{kValidateAnswerName, &OptionalExports::validateAnswer},
    std::pair{kGetMethodAddressingName, &OptionalExports::getMethodAddressing},
};
} // namespace quendarix
#endif

#endif
