#pragma once
// Escaping of character data and attribute values when we write XML ourselves.

#include <string>
#include <string_view>

namespace quendarix {

// &, <, > and CR escaped (CR survives a reparse only as a reference).
void AppendEscapedText(std::string& out, std::string_view text);
// Also the double quote and the white space that attribute normalisation would otherwise fold.
void AppendEscapedAttribute(std::string& out, std::string_view value);

} // namespace quendarix
