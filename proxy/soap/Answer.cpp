#include "soap/Answer.h"

#include "common/Text.h"
#include "soap/Addressing.h"
#include "soap/Envelope.h"
#include "xml/XmlStream.h"
#include "xml/XmlText.h"

#include "base/TextCut.h"

#include <optional>

namespace quendarix {

namespace {

// Each fault field is kept up to this size; the tool shows at most 1 KiB of them anyway.
constexpr std::size_t kMaxFieldBytes = 4096;
// RelatesTo headers kept of one answer (a reply names one message).
constexpr std::size_t kMaxRelations = 8;
// Ends a field that was cut, so that the cut can be seen (a secret cut in half is masked too).
constexpr std::string_view kCutMark = "…";

// The mark takes 3 bytes in UTF-8, so text may fill 4093 of the 4096. A field of 4000 bytes given
// 100 more would reach 4100, so at most 93 of them are added, then the mark.
void AppendCapped(std::string& field, std::string_view text) {
    constexpr std::size_t kRoom = kMaxFieldBytes - kCutMark.size();
    if (field.size() > kRoom)
        return; // cut already
    if (field.size() + text.size() <= kRoom) {
        field += text;
        return;
    }
    field += base::CutUtf8(text, kRoom - field.size());
    field += kCutMark;
}

class FaultScanner : public XmlHandler {
public:
    bool StartElement(const XmlElement& element) override {
        ++depth_;
        if (depth_ == 1) {
            if (element.localName != "Envelope" ||
                (element.uri != kSoap11Namespace && element.uri != kSoap12Namespace)) {
                return NotSoap("kořenový prvek " + element.QualifiedName() +
                               " není obálka SOAP (Envelope)");
            }
            envelopeNs_ = element.uri;
            scan_.fault.version =
                element.uri == kSoap12Namespace ? SoapVersion::Soap12 : SoapVersion::Soap11;
            return true;
        }
        if (depth_ == 2) {
            inBody_ = element.uri == envelopeNs_ && element.localName == "Body";
            inHeader_ = element.uri == envelopeNs_ && element.localName == "Header";
            return true;
        }
        if (depth_ == 3 && inHeader_ && scan_.relatesTo.size() < kMaxRelations &&
            IsReplyRelation(element)) {
            relatesTo_ = &scan_.relatesTo.emplace_back();
            return true;
        }
        if (depth_ == 3 && inBody_) {
            if (element.uri == envelopeNs_ && element.localName == "Fault") {
                inFault_ = true;
                scan_.kind = AnswerScan::Kind::Fault;
                return true;
            }
            return false; // an ordinary answer: nothing more to learn
        }
        if (!inFault_)
            return true;
        if (depth_ == 4) {
            field_ = FieldOf(element.localName);
            if (field_ == Field::Detail)
                return true;
        }
        if (field_ == Field::Detail) {
            // The detail as compact markup: tags with their attributes, no namespace declarations.
            std::string tag = "<" + element.QualifiedName();
            for (const XmlAttribute& attribute : element.attributes) {
                tag += ' ';
                if (!attribute.prefix.empty())
                    tag += std::string(attribute.prefix) + ":";
                tag += attribute.localName;
                tag += "=\"";
                AppendEscapedAttribute(tag, attribute.value);
                tag += '"';
            }
            tag += '>';
            AppendCapped(scan_.fault.detail, tag);
        }
        if (element.localName == "Value" && (field_ == Field::Code)) {
            valueTarget_ =
                scan_.fault.code.empty() ? &scan_.fault.code : &scan_.fault.subcodes.emplace_back();
        }
        if (element.localName == "Text" && field_ == Field::Reason) {
            std::string_view lang;
            for (const XmlAttribute& attribute : element.attributes) {
                if (attribute.localName == "lang" && attribute.prefix == "xml")
                    lang = attribute.value;
            }
            // The first reason, unless a Czech one comes later.
            const bool czech = lang.substr(0, 2) == "cs";
            if (!reasonChosen_ || (czech && !reasonCzech_)) {
                scan_.fault.reason.clear();
                valueTarget_ = &scan_.fault.reason;
                reasonChosen_ = true;
                reasonCzech_ = czech;
            }
        }
        return true;
    }

    bool EndElement(std::string_view localName, std::string_view prefix,
                    std::string_view /*uri*/) override {
        if (inFault_ && field_ == Field::Detail && depth_ > 4) {
            std::string tag = "</";
            if (!prefix.empty())
                tag += std::string(prefix) + ":";
            tag += localName;
            tag += '>';
            AppendCapped(scan_.fault.detail, tag);
        }
        if (valueTarget_ != nullptr && (localName == "Value" || localName == "Text"))
            valueTarget_ = nullptr;
        if (depth_ == 4)
            field_ = Field::None;
        if (depth_ == 3)
            relatesTo_ = nullptr;
        if (depth_ == 3 && inFault_) {
            Finish();
            return false; // the whole fault is read
        }
        if (depth_ == 2 && inBody_)
            return false; // an empty Body
        --depth_;
        return true;
    }

    bool Text(std::string_view text, bool /*cdata*/) override {
        if (relatesTo_ != nullptr)
            AppendCapped(*relatesTo_, text);
        if (!inFault_)
            return true;
        switch (field_) {
        case Field::Detail: {
            std::string escaped;
            AppendEscapedText(escaped, text);
            AppendCapped(scan_.fault.detail, escaped);
            break;
        }
        case Field::FaultCode:
            AppendCapped(scan_.fault.code, text);
            break;
        case Field::FaultString:
            AppendCapped(scan_.fault.reason, text);
            break;
        case Field::Actor:
            AppendCapped(scan_.fault.actor, text);
            break;
        default:
            if (valueTarget_ != nullptr)
                AppendCapped(*valueTarget_, text);
        }
        return true;
    }

    AnswerScan Take() {
        for (std::string& id : scan_.relatesTo)
            id = CollapseSpace(id);
        return std::move(scan_);
    }

private:
    enum class Field { None, FaultCode, FaultString, Actor, Detail, Code, Reason };

    static Field FieldOf(std::string_view name) {
        if (name == "faultcode")
            return Field::FaultCode;
        if (name == "faultstring")
            return Field::FaultString;
        if (name == "faultactor" || name == "Role")
            return Field::Actor;
        if (name == "detail" || name == "Detail")
            return Field::Detail;
        if (name == "Code")
            return Field::Code;
        if (name == "Reason")
            return Field::Reason;
        return Field::None;
    }

    // wsa:RelatesTo naming the message this one replies to.
    static bool IsReplyRelation(const XmlElement& element) {
        if (element.localName != "RelatesTo" ||
            (element.uri != kWsaNamespace && element.uri != kWsaSubmissionNamespace))
            return false;
        for (const XmlAttribute& attribute : element.attributes) {
            if (attribute.localName == "RelationshipType" && attribute.uri.empty())
                return attribute.value == std::string(element.uri) + "/reply" ||
                       attribute.value == "wsa:Reply";
        }
        return true;
    }

    bool NotSoap(std::string problem) {
        scan_.kind = AnswerScan::Kind::NotSoap;
        scan_.problem = std::move(problem);
        return false;
    }

    // Works on whole fields at the Fault's end tag, since a run of white space may be spread over
    // several Text calls.
    void Finish() {
        SoapFault& fault = scan_.fault;
        fault.code = CollapseSpace(fault.code);
        for (std::string& subcode : fault.subcodes)
            subcode = CollapseSpace(subcode);
        fault.reason = CollapseSpace(fault.reason);
        fault.actor = CollapseSpace(fault.actor);
        fault.detail = CollapseSpace(fault.detail);
    }

    AnswerScan scan_;
    std::string envelopeNs_;
    int depth_ = 0;
    bool inBody_ = false;
    bool inHeader_ = false;
    std::string* relatesTo_ = nullptr;
    bool inFault_ = false;
    Field field_ = Field::None;
    std::string* valueTarget_ = nullptr;
    bool reasonChosen_ = false;
    bool reasonCzech_ = false;
};

} // namespace

// A SOAP 1.1 fault with code soap:Server and actor gateway gives "faultcode: soap:Server;
// faultactor: gateway". The code is written even when empty, and the reason is left out.
std::string SoapFault::Technical() const {
    const bool v12 = version == SoapVersion::Soap12;
    std::string text = (v12 ? "Code: " : "faultcode: ") + code;
    for (const std::string& subcode : subcodes)
        text += "; Subcode: " + subcode;
    if (!actor.empty())
        text += (v12 ? "; Role: " : "; faultactor: ") + actor;
    if (!detail.empty())
        text += (v12 ? "; Detail: " : "; detail: ") + detail;
    return text;
}

AnswerScan ScanAnswer(std::FILE* file, const Deadline& deadline) {
    std::rewind(file);
    FaultScanner scanner;
    const XmlChunkReader read = ReadFromFile(file, "odpovědi služby");
    const XmlParseResult result = ParseXml(
        scanner,
        [&](char* buffer, std::size_t capacity) {
            deadline.Check();
            return read(buffer, capacity);
        },
        "answer");
    AnswerScan scan = scanner.Take();
    // A Fault that breaks off before its end tag is already marked Fault, and this turns it into
    // NotSoap too. A refused root keeps its own problem text.
    if (!result.wellFormed && scan.kind != AnswerScan::Kind::NotSoap) {
        scan.kind = AnswerScan::Kind::NotSoap;
        scan.problem = "není správně utvořené XML (řádek " + std::to_string(result.line) +
                       "): " + result.message;
    } else if (result.wellFormed && !result.stoppedEarly &&
               scan.kind == AnswerScan::Kind::Message) {
        // The parse ran to the end of the document, so there was no Body: one would have stopped
        // it at its first child or its own end tag. An empty Body therefore stays a Message.
        scan.kind = AnswerScan::Kind::NotSoap;
        scan.problem = "obálka SOAP nemá prvek Body";
    }
    return scan;
}

} // namespace quendarix
