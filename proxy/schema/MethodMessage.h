#pragma once
// What one message of a method is, read from the WSDL description: the port the catalogue chose,
// its binding's operation, the soap:body (its parts, its encodingStyle), the soap:header parts,
// and the port type's message with its parts. Request templates are written from the input; an
// answer is checked against the output. Nothing here writes anything.

#include "catalogue/Catalogue.h"
#include "schema/SchemaSet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quendarix::schema {

// One wsdl:part: a global element (`element=`) or a type (`type=`), as the description names it.
struct Part {
    std::string name;
    std::optional<Key> element;
    std::optional<Key> type;
};

enum class Direction : std::uint8_t { Input, Output };

struct MethodMessage {
    // What of the catalogue's choice is not found again; the message is empty then.
    enum class Missing : std::uint8_t { Nothing, Port, Binding, Operation };
    Missing missing = Missing::Nothing;
    std::string encodingStyle; // of soap:body, for encoded use
    std::vector<Part> body;    // the parts of the body, in message order
    std::vector<Part> headers; // the parts bound as soap:header, in binding order
    // Czech notes on what the description lacks (no message, a message not found), for the reader.
    std::vector<std::string> notes;
};

// The message of `operation` of `service` in `direction`. The description is `set`'s.
MethodMessage ReadMethodMessage(const SchemaSet& set, const Interface& service,
                                const Operation& operation, Direction direction = Direction::Input);

// The WSDL definition of `kind` (message, portType, binding) named `key` in any of the set's
// WSDL documents; null when there is none.
const xmlNode* FindDefinition(const SchemaSet& set, std::string_view kind, const Key& key);

} // namespace quendarix::schema
