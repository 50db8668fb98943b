#pragma once
// Small RAII layer over libxml2 for reading local description files: a parsed document that owns
// its tree, and the few lookups the catalogue needs (children by namespace and name, attributes,
// QNames).

#include "xml/XmlErrors.h"

#include <libxml/tree.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendarix::xml {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Parses a local regular file of at most `maxBytes` with no network access and no document type
// declaration (refused where it stands, so no entity and no DTD is ever read or expanded).
// White space before the XML declaration is allowed (moved behind it). Namespace errors do not
// refuse the document: an element or attribute whose prefix is not declared keeps its prefixed
// name and has no namespace (see HasUndeclaredPrefix), for the reader to judge.
// Bounded in time as the answer reader is (XmlPieces.h): a start tag of at most 64 KiB (and the
// piece that completes it), at most kMaxAttributes attributes and namespace declarations per
// element. `checkTime`, when given, is called between the pieces of at most 64 KiB that the
// parser takes in one step, and may throw to end the parse.
// Throws errors::FileError (catalogue type, xml/XmlErrors.h) naming the file as `kind`, and the
// line for a parse error, a bound or a document type declaration.
DocPtr ParseFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                 const std::function<void()>& checkTime = {},
                 DescriptionKind kind = DescriptionKind::Wsdl);

// True when `node` is an element named `localName` in namespace `ns`.
bool Is(const xmlNode* node, std::string_view ns, std::string_view localName);

// Element children of `parent` named `localName` in namespace `ns`, in document order.
std::vector<const xmlNode*> Children(const xmlNode* parent, std::string_view ns,
                                     std::string_view localName);
const xmlNode* FirstChild(const xmlNode* parent, std::string_view ns, std::string_view localName);
// The first element below `parent` at any depth (MIME bindings wrap soap:body, for example).
const xmlNode* FirstDescendant(const xmlNode* parent, std::string_view ns,
                               std::string_view localName);

// An attribute without a namespace; nullopt when it is absent.
std::optional<std::string> Attribute(const xmlNode* node, const char* name);
std::string AttributeOr(const xmlNode* node, const char* name, std::string fallback = {});

std::string_view NamespaceOf(const xmlNode* node);

struct QName {
    std::string ns;
    std::string localName;
};
// Resolves a prefixed name against the namespaces in scope at `node` (an unprefixed name takes the
// default namespace); nullopt for an undeclared prefix.
std::optional<QName> ResolveQName(const xmlNode* node, std::string_view value);

// True for an element whose name has a prefix that no namespace declaration in scope binds (it
// is in no namespace, its name "prefix:local").
bool HasUndeclaredPrefix(const xmlNode* node);
// The local part of an element's name, also of one whose prefix is not declared.
std::string_view LocalNameOf(const xmlNode* node);
// The line of the node in its file; 0 when unknown.
int LineOf(const xmlNode* node);

bool IsNcName(const std::string& name);

} // namespace quendarix::xml
