#include "xml/XmlPieces.h"

#include <dlfcn.h>

#include <cstddef>

namespace quendarix::xml {

namespace {

// A push parser makes libxml2 set up its process-wide table of encoding handlers, which it frees
// only in xmlCleanupParser (for the process to call, not a library: others may share it). libxml2
// is kept loaded, as libcurl is, so that unloading this library does not unload it with that
// table still held.
void KeepLibxml2Loaded() {
    static const bool kept = [] {
        Dl_info info{};
        return dladdr(reinterpret_cast<const void*>( // NOLINT(*-reinterpret-cast)
                          &xmlCreatePushParserCtxt),
                      &info) != 0 &&
               info.dli_fname != nullptr &&
               dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    static_cast<void>(kept);
}

} // namespace

PieceOutcome FeedPiece(xmlParserCtxt* context, std::string_view& bytes, bool end) {
    KeepLibxml2Loaded();
    const std::string_view piece =
        bytes.substr(0, context->instate == XML_PARSER_START_TAG ? kStartTagPiece : kPiece);
    bytes.remove_prefix(piece.size());
    PieceOutcome outcome;
    outcome.rc = xmlParseChunk(context, piece.data(), static_cast<int>(piece.size()),
                               end && bytes.empty() ? 1 : 0);
    outcome.startTagTooLong = context->instate == XML_PARSER_START_TAG &&
                              context->input != nullptr &&
                              context->input->end - context->input->cur >
                                  static_cast<std::ptrdiff_t>(kMaxPendingStartTag);
    return outcome;
}

std::string StartTagTooLong() {
    return "značka prvku je delší než " + std::to_string(kMaxPendingStartTag / 1024) + " KiB";
}

std::string TooManyAttributes(int count) {
    return "prvek má " + std::to_string(count) +
           " atributů a deklarací jmenných prostorů, víc než " + std::to_string(kMaxAttributes) +
           ", kolik se čte";
}

} // namespace quendarix::xml
