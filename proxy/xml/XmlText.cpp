#include "xml/XmlText.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace quendarix {

namespace {

// The replacement of each byte that needs one; empty for the bytes copied as they are. Text and
// attribute values share the table: the three extra attribute bytes are never special in text.
struct Escapes {
    std::array<std::string_view, 256> text{};
    std::array<std::string_view, 256> attribute{};
};

constexpr Escapes MakeEscapes() {
    Escapes escapes;
    for (auto* table : {&escapes.text, &escapes.attribute}) {
        (*table)['&'] = "&amp;";
        (*table)['<'] = "&lt;";
        (*table)['>'] = "&gt;";
        (*table)['\r'] = "&#13;";
    }
    escapes.attribute['"'] = "&quot;";
    escapes.attribute['\n'] = "&#10;";
    escapes.attribute['\t'] = "&#9;";
    return escapes;
}

constexpr Escapes kEscapes = MakeEscapes();

// Sixteen bytes at a time, in the compiler's portable vector types (SSE2 on x86-64, NEON on ARM).
using Block = unsigned char __attribute__((vector_size(16)));

// Whether any byte of `block` needs a replacement.
template <bool Attribute> bool HasSpecial(Block block) {
    auto found = (block == '&') | (block == '<') | (block == '>') | (block == '\r');
    if constexpr (Attribute)
        found |= (block == '"') | (block == '\n') | (block == '\t');
    std::array<std::uint64_t, 2> halves{};
    std::memcpy(halves.data(), &found, sizeof found);
    return (halves[0] | halves[1]) != 0;
}

// Copies runs of plain bytes whole, skipping a block at a time while none of its bytes needs a
// replacement: a large text node is mostly such a run.
template <bool Attribute> void AppendEscaped(std::string& out, std::string_view text) {
    const auto& table = Attribute ? kEscapes.attribute : kEscapes.text;
    out.reserve(out.size() + text.size());
    std::size_t run = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.size() - i >= sizeof(Block)) {
            Block block;
            std::memcpy(&block, text.data() + i, sizeof block);
            if (!HasSpecial<Attribute>(block)) {
                i += sizeof block;
                continue;
            }
        }
        const std::string_view replacement = table[static_cast<unsigned char>(text[i])];
        if (!replacement.empty()) {
            out.append(text.data() + run, i - run);
            out += replacement;
            run = i + 1;
        }
        ++i;
    }
    out.append(text.data() + run, text.size() - run);
}

} // namespace

void AppendEscapedText(std::string& out, std::string_view text) {
    AppendEscaped<false>(out, text);
}

void AppendEscapedAttribute(std::string& out, std::string_view value) {
    AppendEscaped<true>(out, value);
}

void AppendStartTag(std::string& out, const XmlElement& element, bool clearDefaultNamespace) {
    out += '<';
    out += element.QualifiedName();
    if (clearDefaultNamespace)
        out += " xmlns=\"\"";
    for (const XmlNamespace& ns : element.namespaces) {
        out += ns.prefix.empty() ? " xmlns" : " xmlns:";
        out += ns.prefix;
        out += "=\"";
        AppendEscapedAttribute(out, ns.uri);
        out += '"';
    }
    for (const XmlAttribute& attribute : element.attributes) {
        out += ' ';
        if (!attribute.prefix.empty()) {
            out += attribute.prefix;
            out += ':';
        }
        out += attribute.localName;
        out += "=\"";
        AppendEscapedAttribute(out, attribute.value);
        out += '"';
    }
    out += '>';
}

void AppendEndTag(std::string& out, std::string_view localName, std::string_view prefix) {
    out += "</";
    if (!prefix.empty()) {
        out += prefix;
        out += ':';
    }
    out += localName;
    out += '>';
}

void AppendText(std::string& out, std::string_view text, bool cdata) {
    if (cdata) {
        out += "<![CDATA[";
        out += text;
        out += "]]>";
    } else {
        AppendEscapedText(out, text);
    }
}

} // namespace quendarix
