#pragma once
// libxml2 reports some errors without a parser context (input it cannot convert from the declared
// encoding, its I/O layer): they go to the thread's global handlers, which print them on the
// caller's standard error. While a route lives, such reports of this thread go to `sink` instead
// and nothing is printed; the previous handlers come back when it goes.

#include <libxml/globals.h>
#include <libxml/xmlerror.h>

namespace quendarix {

class XmlErrorRoute {
public:
    XmlErrorRoute(xmlStructuredErrorFunc sink, void* data)
        : structured_(xmlStructuredError), structuredData_(xmlStructuredErrorContext),
          generic_(xmlGenericError), genericData_(xmlGenericErrorContext) {
        xmlSetStructuredErrorFunc(data, sink);
        xmlSetGenericErrorFunc(nullptr, &Silent);
    }
    XmlErrorRoute(const XmlErrorRoute&) = delete;
    XmlErrorRoute& operator=(const XmlErrorRoute&) = delete;
    ~XmlErrorRoute() {
        xmlSetStructuredErrorFunc(structuredData_, structured_);
        xmlSetGenericErrorFunc(genericData_, generic_);
    }

private:
    // Reports that bypass the structured handler (none that the parsers make here) are dropped.
    static void Silent(void* /*data*/, const char* /*format*/, ...) {} // NOLINT(*-vararg)

    xmlStructuredErrorFunc structured_;
    void* structuredData_;
    xmlGenericErrorFunc generic_;
    void* genericData_;
};

} // namespace quendarix
