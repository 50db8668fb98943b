#pragma once
// The WS-Addressing header blocks of a request (Action, MessageID, ReplyTo, To) and what an
// envelope the user wrote holds of them already.

#include "common/SoapVersion.h"
#include "common/WsaNamespaces.h"
#include "soap/Envelope.h"

#include <optional>
#include <string>
#include <string_view>

namespace quendarix {

// The addressing headers found in an envelope's Header, in either namespace.
struct AddressingPresent {
    bool action = false;
    bool messageId = false;
    bool replyTo = false;
    bool to = false;
};

// What a request holds before it is sent: the version of a root soap:Envelope (nothing for a root
// that is wrapped) and the addressing headers of its Header. Read only as far as the Body; a
// source that cannot be read or parsed gives what was seen (the request's own reading then says
// what is wrong).
struct EnvelopeLook {
    std::optional<SoapVersion> kept;
    AddressingPresent present;
};
EnvelopeLook LookAtRequest(const XmlSource& source);

struct AddressingHeaders {
    std::string_view wsaNamespace; // kWsaNamespace or kWsaSubmissionNamespace
    std::string_view action;
    std::string_view to;   // the address the request goes to
    std::string messageId; // FreshMessageId()
};

// "urn:uuid:" and a random (version 4) UUID from OpenSSL's CSPRNG.
std::string FreshMessageId();

// The blocks an envelope of `version` lacks of Action and To (both mustUnderstand), MessageID and
// ReplyTo (the anonymous address), in that order, each declaring its own namespaces.
std::string AddressingBlocks(const AddressingHeaders& headers, SoapVersion version,
                             const AddressingPresent& present);

// The URL without the user name and password it may carry ("http://user:secret@host/" becomes
// "http://host/"): what wsa:To says.
std::string AddressOfUrl(std::string_view url);

} // namespace quendarix
