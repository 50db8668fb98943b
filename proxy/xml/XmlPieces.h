#pragma once
// Feeding a libxml2 push parser so that no single step of it can take long, for every parser of
// untrusted bytes (the answer reader, and the tree reader of WSDL files and schemas).
//
// libxml2 reads a start tag only once all of it is there, and then compares each attribute (and
// namespace declaration) with all the ones before it: time that grows with the square of their
// number, in one step that nothing can interrupt (80,000 attributes took 30 s). So a start tag
// still incomplete beyond kMaxPendingStartTag is refused, and while one is pending the document
// goes in in pieces of kStartTagPiece, so that no tag read in one step is larger than 80 KiB
// (some 13,000 attributes, about 0.4 s). The readers refuse an element with more than
// kMaxAttributes attributes and namespace declarations at its start, so a document that is read
// to its end never pays that price more than once.

#include <libxml/parser.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace quendarix::xml {

inline constexpr std::size_t kMaxPendingStartTag = std::size_t{64} * 1024;
inline constexpr std::size_t kPiece = std::size_t{64} * 1024;
inline constexpr std::size_t kStartTagPiece = std::size_t{16} * 1024;
inline constexpr int kMaxAttributes = 256;

struct PieceOutcome {
    int rc = 0;                   // xmlParseChunk's result
    bool startTagTooLong = false; // a start tag still incomplete beyond kMaxPendingStartTag
};

// Parses the next piece of `bytes` (taken off its front): kStartTagPiece while a start tag is
// pending, else kPiece; `end` marks the document's end when the piece is its last.
PieceOutcome FeedPiece(xmlParserCtxt* context, std::string_view& bytes, bool end);

// The reasons, in Czech, for the parsers' messages.
std::string StartTagTooLong();
std::string TooManyAttributes(int count);

} // namespace quendarix::xml
