#pragma once
// What the request's envelope becomes, decided once for both ways a request goes out: the staged
// copy (Envelope.cpp) and the file sent as it is (RequestStream.cpp). A root soap:Envelope is kept,
// any other root is wrapped; the header blocks go first into the envelope's Header, or into one
// made for them when the Body comes first; an empty Header is opened for them.

#include "common/SoapVersion.h"
#include "xml/XmlStream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendarix {

// Text the envelope needs at one place. When `headerBlocks`, the blocks stand between `before`
// and `after`.
struct EnvelopeText {
    std::string before = {};
    bool headerBlocks = false;
    std::string after = {};
};

// The version of a root element that is a SOAP envelope of either version, which is kept as it
// is; nothing for any other root, which is wrapped.
std::optional<SoapVersion> KeptEnvelopeVersion(const XmlElement& root);

// Before a wrapped root: the envelope of `version`, a Header holding the blocks when
// `withHeaderBlocks`, and the start of the Body.
EnvelopeText WrapOpening(SoapVersion version, bool withHeaderBlocks);
// After a wrapped root.
inline constexpr std::string_view kWrapClosing = "</soap:Body></soap:Envelope>";

// Where the header blocks go in a kept envelope, by its first child element.
enum class HeaderPlacement : std::uint8_t {
    InHeader,   // first in the envelope's Header, right after its start tag
    BeforeBody, // the Body comes first: in a Header made for them before it (NewHeader)
    None,       // neither Header nor Body comes first: nowhere
};
HeaderPlacement HeaderPlacementOf(const XmlElement& firstChild, SoapVersion version);

// The Header made for the blocks before the Body, in the envelope's prefix (empty for the
// default namespace).
EnvelopeText NewHeader(std::string_view envelopePrefix);

// The text in place of the "/>" of an empty Header: opened for the blocks, then closed.
EnvelopeText OpenedEmptyHeader(const XmlElement& header);

} // namespace quendarix
