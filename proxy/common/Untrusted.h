#pragma once
// Texts from outside the library on their way into an error: a server's reason phrase,
// Content-Type and fault, libcurl's error text. Errors are documented as UTF-8 for a person to
// read, and no secret of the form may show in them.
//
// Foreign() makes such a text safe to show (Sanitize) and marks it. When the error is recorded,
// Disclose() masks the secrets inside the marked texts only, and drops the marks: the library's
// own words are never masked, since a masked word would give away the secret that equals it.

#include "common/Text.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quendarix {

inline constexpr std::size_t kMaxForeignBytes = 1024;

// `text` as valid UTF-8 of at most `maxBytes` bytes (beyond that cut at a whole character and
// ended with "…"): each byte that does not belong to a valid UTF-8 sequence becomes U+FFFD; tab,
// CR and LF a space; other C0 controls and DEL "\xNN"; C1 controls "\u00NN".
std::string Sanitize(std::string_view text, std::size_t maxBytes = kMaxForeignBytes);

// Sanitize(text, maxBytes), marked as foreign; empty for an empty text. Marks inside `text` (a
// foreign text quoted in another) are dropped first.
std::string Foreign(std::string_view text, std::size_t maxBytes = kMaxForeignBytes);

// Adds the spellings of a secret in a foreign text to `spellings`: as it is, with its white space
// collapsed, escaped as XML text and as an attribute, %-encoded (both letter cases), and each of
// them as Sanitize() shows it. Nothing for an empty secret. Every copy made on the way is wiped.
void AddSpellings(SecretList& spellings, std::string_view secret);

// Base64 of `bytes`, as HTTP Basic sends "user:password".
SecretString Base64Of(std::string_view bytes);

// `text` with every spelling replaced by "***", the longest first: a text foreign as a whole
// (the copy is wiped when it goes, since `text` may hold a secret in yet another form).
SecretString Mask(std::string_view text, const SecretList& spellings);

// `text` without its marks; inside each marked part every spelling replaced by "***", and so is
// the beginning of a spelling at the end of a part that was cut short (it ends with "…").
std::string Disclose(std::string_view text, const SecretList& spellings);

} // namespace quendarix
