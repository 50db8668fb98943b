#pragma once
// The one loader of local description files (WSDL 1.1 and XML Schema): the file listed and,
// breadth first, every local file its references name, each file once (by its identity, so a
// cycle ends), within bounds of count and size checked as references are found. Which element
// names another file, and by which attribute, is decided here, in one table; the import walks
// fetched documents by the same table. The readers decide what a fault means: the catalogue is
// strict (any reference it cannot follow refuses the file), the schema room lenient (it notes the
// file and goes on). Imports of a standard schema's namespace (xml/StandardSchemas.h) that name
// a remote or missing file are built in and never reported.

#include "xml/XmlErrors.h"
#include "xml/XmlTree.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quendarix::xml {

inline constexpr std::string_view kWsdlNs = "http://schemas.xmlsoap.org/wsdl/";
inline constexpr std::string_view kSchemaNs = "http://www.w3.org/2001/XMLSchema";

// ---- Which element names another description file

enum class ReferenceKind : std::uint8_t { WsdlImport, SchemaImport, SchemaInclude, SchemaRedefine };

struct ReferenceElement {
    std::string_view ns;
    std::string_view localName;
    const char* attribute; // the location
    ReferenceKind kind;
};

// The reference element that `node` is; null for any other node.
const ReferenceElement* ReferenceOf(const xmlNode* node);
// What the file a reference names is read as.
DescriptionKind KindOf(ReferenceKind kind);
// True for an import (wsdl:import, xs:import) of a standard schema's namespace.
bool ImportsStandardSchema(const xmlNode* node);

// ---- Local references: only local paths are followed, the network never

// False for a URI reference with a scheme (http:, https:, file:, ...) or an authority
// ("//host/..."): only local paths are followed.
bool IsLocalPath(std::string_view location);
// The file path of a relative URI reference: no query or fragment, percent escapes decoded.
std::string PathOfReference(std::string_view location);
// The identity of a file for cycle detection: the same file reached by two spellings is one.
std::filesystem::path FileIdentity(const std::filesystem::path& file);

// ---- Loading

// Real descriptions, with their schemas inline, stay far below these: they bound the memory and
// time one description can cost (and the start of the tool, which lists it).
struct DescriptionBounds {
    std::size_t maxFiles = 500;                            // the file listed included
    std::uint64_t maxFileBytes = std::uint64_t{16} << 20;  // one file
    std::uint64_t maxTotalBytes = std::uint64_t{64} << 20; // a file and all it references
};

struct DescriptionFile {
    std::filesystem::path file;
    DocPtr doc;
    DescriptionKind kind = DescriptionKind::Wsdl;
    std::filesystem::path referrer; // the file whose reference named it; empty for the first
    std::string location;           // as the referrer wrote it
    // The line of the reference in the first file that leads here (through any number of
    // files); 0 for the first file.
    int entryLine = 0;
    // An included schema without a target namespace of its own takes this one.
    std::string chameleon;
};

// A reference that is not followed, or a file named that cannot be read.
struct Unfollowed {
    enum class Why : std::uint8_t {
        Remote,     // a location with a scheme or an authority: nothing is ever fetched
        Missing,    // no regular file there
        TooLarge,   // over the bound of one file
        Unreadable, // not well-formed, a DOCTYPE, ...: `error` says
        TooMany,    // one file more than the bound of files (ends the loading)
        TooLargeAll // over the bound of all files together (ends the loading)
    };
    Why why;
    const DescriptionFile& from; // the file with the reference
    std::string location;
    int line = 0;                             // of the reference in `from`
    int entryLine = 0;                        // in the first file, as DescriptionFile::entryLine
    const errors::FileError* error = nullptr; // Unreadable
};

struct DescriptionReader {
    // Schemas too (xs:import, xs:include, xs:redefine, inside wsdl:types and in schema files);
    // false: wsdl:import alone (the catalogue reads no schema).
    bool schemas = true;
    DescriptionBounds bounds;
    // Each file as it is read, before its references are followed; may throw to end the loading.
    std::function<void(const DescriptionFile&)> read;
    // A reference not followed: throw to refuse the whole description (strict), or return to go
    // on without that file (lenient). TooMany and TooLargeAll must throw.
    std::function<void(const Unfollowed&)> unfollowed;
};

// Loads `first` (read as WSDL; its faults are thrown as errors::FileError) and every local file it
// reaches, in the order read. A file is identified by its canonical path (and, for an included
// schema, the namespace it takes), so one reached again is not read again.
std::vector<DescriptionFile> LoadDescription(const std::filesystem::path& first,
                                             const DescriptionReader& reader);

} // namespace quendarix::xml
