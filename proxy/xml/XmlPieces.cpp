#include "xml/XmlPieces.h"

#include <cstddef>

namespace quendarix::xml {

PieceOutcome FeedPiece(xmlParserCtxt* context, std::string_view& bytes, bool end) {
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
