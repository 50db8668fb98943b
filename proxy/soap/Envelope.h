#pragma once
// The request as sent: the caller's XML, read as a stream and written again into a staging file,
// either as the SOAP envelope it already is or wrapped into one. The header blocks (ticket,
// UsernameToken) are not written into the file: the file records where they go, and the upload
// splices them in from memory, so a password never lands on disk.

#include "common/Files.h"
#include "common/SoapVersion.h"
#include "xml/XmlStream.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quendarix {

// The processing instruction <?brelim-binary?> marks where the binary data file goes: it stands
// alone (white space aside) in the element whose content the data becomes, inline as base64 or as
// an xop:Include of an MTOM attachment. One request file thus serves both ways.
inline constexpr std::string_view kBinaryMarker = "brelim-binary";

// Where an XML document comes from: text in memory when `text` is not empty, else `file`.
struct XmlSource {
    std::string_view text;
    std::filesystem::path file;
    std::string_view what; // names the source in messages, e.g. "Soubor se vstupními daty"
};

// "Soubor se vstupními daty „path“" or "data požadavku": the source as messages name it.
std::string SourceName(const XmlSource& source);
// Throw LibraryError (input type): the source is not well-formed (where and why), or its
// envelope has no place for the header blocks.
[[noreturn]] void NotWellFormed(const XmlSource& source, const XmlParseResult& result);
[[noreturn]] void NoHeaderPlace(const XmlSource& source);

struct PreparedRequest {
    SoapVersion version = SoapVersion::Soap11;
    UniqueFile body;                // the envelope, read from its start
    std::uint64_t size = 0;         // bytes in `body`
    std::uint64_t headerOffset = 0; // where the header blocks go, when some were asked for
    // Where the binary data goes: the place of the marker kBinaryMarker, which is not copied.
    std::optional<std::uint64_t> binaryOffset;
};

// Reads the request and writes the envelope into a fresh staging file. A root element
// soap:Envelope (SOAP 1.1 or 1.2 namespace) is kept with its version; any other root is wrapped
// into an envelope of `portVersion`. With `withHeaderBlocks` the result leaves a place in
// soap:Header for them (a Header is made when the envelope has none). The binary marker is taken
// out and its place kept. Throws LibraryError (input type) for a missing, unreadable or not
// well-formed source and for a marker out of place.
PreparedRequest PrepareRequest(const XmlSource& source, SoapVersion portVersion,
                               bool withHeaderBlocks);

// Reads a ticket: one well-formed XML element, returned as text that can stand in a SOAP header
// (an element in no namespace gets xmlns="" so it stays in none there).
std::string ReadTicket(const XmlSource& source);

} // namespace quendarix
