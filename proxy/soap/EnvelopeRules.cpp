#include "soap/EnvelopeRules.h"

#include "xml/XmlText.h"

namespace quendarix {

namespace {

constexpr std::string_view kHeader = "Header";

std::string StartTag(std::string_view localName, std::string_view prefix) {
    std::string tag = "<";
    if (!prefix.empty()) {
        tag += prefix;
        tag += ':';
    }
    tag += localName;
    tag += '>';
    return tag;
}

std::string EndTag(std::string_view localName, std::string_view prefix) {
    std::string tag;
    AppendEndTag(tag, localName, prefix);
    return tag;
}

} // namespace

std::optional<SoapVersion> KeptEnvelopeVersion(const XmlElement& root) {
    if (root.localName != "Envelope")
        return std::nullopt;
    return VersionOfNamespace(root.uri);
}

EnvelopeText WrapOpening(SoapVersion version, bool withHeaderBlocks) {
    EnvelopeText text;
    text.before = "<soap:Envelope xmlns:soap=\"";
    text.before += EnvelopeNamespace(version);
    text.before += "\">";
    if (withHeaderBlocks) {
        const EnvelopeText header = NewHeader("soap");
        text.before += header.before;
        text.headerBlocks = true;
        text.after = header.after;
    }
    text.after += "<soap:Body>";
    return text;
}

HeaderPlacement HeaderPlacementOf(const XmlElement& firstChild, SoapVersion version) {
    if (firstChild.uri != EnvelopeNamespace(version))
        return HeaderPlacement::None;
    if (firstChild.localName == kHeader)
        return HeaderPlacement::InHeader;
    if (firstChild.localName == "Body")
        return HeaderPlacement::BeforeBody;
    return HeaderPlacement::None;
}

EnvelopeText NewHeader(std::string_view envelopePrefix) {
    return {.before = StartTag(kHeader, envelopePrefix),
            .headerBlocks = true,
            .after = EndTag(kHeader, envelopePrefix)};
}

EnvelopeText OpenedEmptyHeader(const XmlElement& header) {
    return {.before = ">", .headerBlocks = true, .after = EndTag(header.localName, header.prefix)};
}

} // namespace quendarix
