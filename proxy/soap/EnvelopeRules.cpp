/*
 * Decides which text a request's envelope needs around the caller's XML and where the header
 * blocks go, but leaves the writing to its callers. They take an EnvelopeText and put the blocks
 * between its two halves when headerBlocks is set. NewHeader serves both a wrapped root and a kept
 * envelope that starts with its Body.
 */
#include "soap/EnvelopeRules.h"

#include "xml/XmlText.h"

namespace quendarix {

namespace {

constexpr std::string_view kHeader = "Header";
// Must stay the prefix spelled out in kWrapClosing, or the end tags would not match.
constexpr std::string_view kWrapPrefix = "soap";

// <prefix:localName>, declaring `prefix` for `uri` when one is given.
std::string StartTag(std::string_view localName, std::string_view prefix,
                     std::string_view uri = {}) {
    XmlElement element;
    element.localName = localName;
    element.prefix = prefix;
    if (!uri.empty())
        element.namespaces.push_back({.prefix = prefix, .uri = uri});
    std::string tag;
    AppendStartTag(tag, element, false);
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
    text.before = StartTag("Envelope", kWrapPrefix, EnvelopeNamespace(version));
    if (withHeaderBlocks) {
        const EnvelopeText header = NewHeader(kWrapPrefix);
        text.before += header.before;
        text.headerBlocks = true;
        text.after = header.after;
    }
    // Appended, not assigned: after may already hold the Header's end tag, which must come before
    // the Body opens.
    text.after += StartTag("Body", kWrapPrefix);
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

// The end tag repeats the element's own prefix, as it must match the start tag already in the
// file.
EnvelopeText OpenedEmptyHeader(const XmlElement& header) {
    return {.before = ">", .headerBlocks = true, .after = EndTag(header.localName, header.prefix)};
}

} // namespace quendarix
