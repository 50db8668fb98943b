#pragma once
// Writing XML ourselves: escaping of character data and attribute values, and the tags of the
// elements a streaming copy reads.

#include "xml/XmlStream.h"

#include <string>
#include <string_view>

namespace quendarix {

// &, <, > and CR escaped (CR survives a reparse only as a reference).
void AppendEscapedText(std::string& out, std::string_view text);
// Also the double quote and the white space that attribute normalisation would otherwise fold.
void AppendEscapedAttribute(std::string& out, std::string_view value);

// The start tag of `element` with its namespace declarations and attributes; with
// `clearDefaultNamespace` also xmlns="" (an element in no namespace moved under another default).
void AppendStartTag(std::string& out, const XmlElement& element, bool clearDefaultNamespace);
void AppendEndTag(std::string& out, std::string_view localName, std::string_view prefix);
// Character data escaped, or a CDATA section as it was.
void AppendText(std::string& out, std::string_view text, bool cdata);

} // namespace quendarix
