#pragma once
// Values that go into HTTP and MIME header lines. A header line ends at CR or LF, so a value with
// a control character could end its header and start another, or a whole second request on the
// same connection: such a value is refused where it comes in, and quoted values are escaped.

#include <string>
#include <string_view>

namespace quendarix {

// True when `value` holds a control character: a byte below 0x20 (CR, LF, NUL, tab, ...) or DEL.
bool HasControlCharacter(std::string_view value);

// `value` as an HTTP quoted string: in double quotes, with '"' and '\' escaped by a '\'.
std::string QuotedString(std::string_view value);

} // namespace quendarix
