#include "XmlText.h"

namespace quendarix {

namespace {

template <bool Attribute> void AppendEscaped(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '"':
            out += Attribute ? "&quot;" : "\"";
            break;
        case '\n':
            out += Attribute ? "&#10;" : "\n";
            break;
        case '\t':
            out += Attribute ? "&#9;" : "\t";
            break;
        default:
            out += c;
        }
    }
}

} // namespace

void AppendEscapedText(std::string& out, std::string_view text) {
    AppendEscaped<false>(out, text);
}

void AppendEscapedAttribute(std::string& out, std::string_view value) {
    AppendEscaped<true>(out, value);
}

} // namespace quendarix
