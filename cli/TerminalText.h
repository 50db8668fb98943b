#pragma once
// What plomik writes to a terminal: text from services and files (answers, error pages, templates,
// messages, file names) is shown, never obeyed. The one escaping rule for every terminal output;
// files and pipes get the bytes as they are.

#include <string>
#include <string_view>

namespace plomik::cli {

// What happens to the line break and the tab.
enum class Layout {
    Keep,   // kept, as is a carriage return right before a line break (CRLF)
    Escape, // shown as \n, \t and \r: one line of a table
};

// `text` with every character that a terminal would act on shown as an escape: the other C0
// controls and DEL as \xHH (ESC: \x1B), the C1 controls U+0080–U+009F and the bidirectional
// controls (U+061C, U+200E, U+200F, U+202A–U+202E, U+2066–U+2069) as \uHHHH, and a byte that is
// no part of valid UTF-8 as \xHH. Everything else, Czech letters included, stays.
[[nodiscard]] std::string TerminalText(std::string_view text, Layout layout);

// The length of the start of `text` that TerminalText can take on its own when more text follows:
// all but an unfinished UTF-8 sequence or a carriage return at the end (its line break may come
// next).
[[nodiscard]] std::size_t CompleteLength(std::string_view text);

// The columns that `text` takes on a terminal: one a UTF-8 character (plomik's tables and help
// hold no wide characters).
[[nodiscard]] std::size_t TextWidth(std::string_view text);

} // namespace plomik::cli
