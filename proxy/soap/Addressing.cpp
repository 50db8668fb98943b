#include "soap/Addressing.h"

#include "base/Hex.h"
#include "common/Files.h"
#include "common/LibraryError.h"
#include "soap/EnvelopeRules.h"
#include "xml/XmlStream.h"
#include "xml/XmlText.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace quendarix {

namespace {

// Reads the root, the Header's children and stops at the Body.
class EnvelopeLooker : public XmlHandler {
public:
    bool StartElement(const XmlElement& element) override {
        ++depth_;
        if (depth_ == 1) {
            look_.kept = KeptEnvelopeVersion(element);
            envelopeNs_ = element.uri;
            return look_.kept.has_value();
        }
        if (depth_ == 2) {
            inHeader_ = element.uri == envelopeNs_ && element.localName == "Header";
            return inHeader_; // a Body (or anything else) ends the look
        }
        if (depth_ == 3 &&
            (element.uri == kWsaNamespace || element.uri == kWsaSubmissionNamespace)) {
            AddressingPresent& present = look_.present;
            present.action = present.action || element.localName == "Action";
            present.messageId = present.messageId || element.localName == "MessageID";
            present.replyTo = present.replyTo || element.localName == "ReplyTo";
            present.to = present.to || element.localName == "To";
        }
        return true;
    }
    bool EndElement(std::string_view /*localName*/, std::string_view /*prefix*/,
                    std::string_view /*uri*/) override {
        --depth_;
        return depth_ >= 2 || !inHeader_; // the Header ends the look
    }
    bool Text(std::string_view /*text*/, bool /*cdata*/) override { return true; }

    [[nodiscard]] const EnvelopeLook& Look() const { return look_; }

private:
    EnvelopeLook look_;
    std::string envelopeNs_;
    int depth_ = 0;
    bool inHeader_ = false;
};

// One header element in the WS-Addressing namespace with `content` as its text (escaped) or, for
// ReplyTo, its Address; mustUnderstand when `envelopeNs` is given.
void AppendBlock(std::string& out, const AddressingHeaders& headers, std::string_view name,
                 std::string_view text, std::string_view envelopeNs = {}) {
    out += "<wsa:";
    out += name;
    out += " xmlns:wsa=\"";
    out += headers.wsaNamespace;
    out += '"';
    if (!envelopeNs.empty()) {
        out += " xmlns:soap=\"";
        out += envelopeNs;
        out += "\" soap:mustUnderstand=\"1\"";
    }
    out += '>';
    if (name == "ReplyTo") {
        out += "<wsa:Address>";
        AppendEscapedText(out, text);
        out += "</wsa:Address>";
    } else {
        AppendEscapedText(out, text);
    }
    out += "</wsa:";
    out += name;
    out += '>';
}

} // namespace

EnvelopeLook LookAtRequest(const XmlSource& source) {
    EnvelopeLooker looker;
    try {
        if (!source.text.empty()) {
            ParseXml(looker, ReadFromMemory(source.text), "request");
        } else {
            const UniqueFile file = OpenInputFile(source.file, source.what);
            ParseXml(looker, ReadFromFile(file.get(), std::string(source.what)), "request");
        }
    } catch (const LibraryError&) {
        // The request's own reading reports it.
    }
    return looker.Look();
}

std::string FreshMessageId() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw LibraryError(
            "Generátor náhodných čísel nevydal identifikátor zprávy (wsa:MessageID).");
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0FU) | 0x40U); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3FU) | 0x80U); // RFC 4122 variant
    std::string id = "urn:uuid:";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            id += '-';
        base::AppendHex(id, bytes[i], base::HexCase::Lower);
    }
    return id;
}

std::string AddressingBlocks(const AddressingHeaders& headers, SoapVersion version,
                             const AddressingPresent& present) {
    const std::string_view envelopeNs = EnvelopeNamespace(version);
    const std::string_view anonymous = headers.wsaNamespace == kWsaNamespace
                                           ? "http://www.w3.org/2005/08/addressing/anonymous"
                                           : "http://schemas.xmlsoap.org/ws/2004/08/addressing/"
                                             "role/anonymous";
    std::string blocks;
    if (!present.action)
        AppendBlock(blocks, headers, "Action", headers.action, envelopeNs);
    if (!present.messageId)
        AppendBlock(blocks, headers, "MessageID", headers.messageId);
    if (!present.replyTo)
        AppendBlock(blocks, headers, "ReplyTo", anonymous);
    if (!present.to)
        AppendBlock(blocks, headers, "To", headers.to, envelopeNs);
    return blocks;
}

std::string AddressOfUrl(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return std::string(url);
    const std::size_t hostStart = scheme + 3;
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#", hostStart), url.size());
    const std::size_t at = url.substr(0, authorityEnd).rfind('@');
    if (at == std::string_view::npos || at < hostStart)
        return std::string(url);
    return std::string(url.substr(0, hostStart)) + std::string(url.substr(at + 1));
}

} // namespace quendarix
