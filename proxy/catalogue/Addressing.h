#pragma once
// What a WSDL description says about WS-Addressing: whether the operations of a port use it (a
// UsingAddressing element on the binding or the port, or a policy assertion attached to them or to
// a binding operation, inline or by a reference within the description) and the action of each
// input (named on the port type's input, else the default action rule, else the soapAction).
// Read beside the catalogue's own reading of the port, from the same parsed documents.

#include "catalogue/Catalogue.h"

#include <libxml/tree.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quendarix::addressing {

// The line GetMethodAddressing gives: "<namespace> TAB <1|0> TAB <action> LF", empty for none.
std::string Line(const Addressing& addressing);

class Reader {
public:
    // `definitions`: the wsdl:definitions element of each document of one description (a null
    // entry, for an imported schema, is passed over). They must outlive the reader.
    explicit Reader(const std::vector<const xmlNode*>& definitions);

    // Sets `addressing` on each operation of `item`, read from the chosen `port` and its
    // `binding`. Operations of a port that declares nothing keep AddressingVersion::None.
    void Apply(const xmlNode* port, const xmlNode* binding, Interface& item) const;

private:
    std::map<std::string, const xmlNode*, std::less<>> policies_; // top-level policies by id
    std::map<std::pair<std::string, std::string>, const xmlNode*, std::less<>> portTypes_;
};

} // namespace quendarix::addressing
