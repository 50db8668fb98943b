/*
 * Loads a description file and the local files its references lead to, breadth first, and passes
 * each parsed file to the reader's callback. LoadDescription runs a queue: a file is parsed, kept,
 * shown to the reader, and then its references are checked and queued behind the rest. Bounds and
 * duplicates are tested before queuing, so a refused file is never opened. The free functions hold
 * the rules on what counts as a reference, a local path and the same file.
 */
#include "xml/DescriptionFiles.h"

#include "xml/StandardSchemas.h"

#include "base/Hex.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <set>
#include <system_error>
#include <utility>

namespace quendarix::xml {

namespace {

namespace fs = std::filesystem;

// Which element names another description file, and by which attribute: read by the loader and,
// at any depth of a fetched document, by the import.
constexpr std::array kReferenceElements{
    ReferenceElement{kWsdlNs, "import", "location", ReferenceKind::WsdlImport},
    ReferenceElement{kSchemaNs, "import", "schemaLocation", ReferenceKind::SchemaImport},
    ReferenceElement{kSchemaNs, "include", "schemaLocation", ReferenceKind::SchemaInclude},
    ReferenceElement{kSchemaNs, "redefine", "schemaLocation", ReferenceKind::SchemaRedefine},
};

// A file to read, as a reference found it.
struct Pending {
    fs::path file;
    DescriptionKind kind = DescriptionKind::Wsdl;
    // Counts in files_, not in pending_: the two drift apart once an unreadable file is skipped.
    std::size_t referrer = 0; // index of the referring file
    std::string location;
    int line = 0;
    int entryLine = 0;
    std::string chameleon;
};

// Good for one Run: the queue, the seen set and the running total are never reset, and the loaded
// files are moved out at the end.
class Loader {
public:
    explicit Loader(const DescriptionReader& reader) : reader_(reader) {}

    std::vector<DescriptionFile> Run(const fs::path& first) {
        // Entered before anything is read, so a WSDL that imports the first file again finds it
        // already seen.
        seen_.insert({FileIdentity(first), {}});
        std::error_code sizeError;
        total_ = fs::file_size(first, sizeError);
        // On failure file_size returns the largest value of its type, which would spoil every
        // later sum.
        if (sizeError) {
            total_ = 0; // reading it says what is wrong
        }
        pending_.push_back({first, DescriptionKind::Wsdl, 0, {}, 0, 0, {}});
        for (std::size_t next = 0; next < pending_.size(); ++next) {
            // A copy, because following references appends to pending_ and may move its elements.
            const Pending item = pending_[next];
            DescriptionFile file{item.file,     nullptr,        item.kind,     {},
                                 item.location, item.entryLine, item.chameleon};
            // The first file has no referrer, and files_ is still empty when it is handled.
            if (next > 0) {
                file.referrer = files_[item.referrer].file;
            }
            try {
                file.doc = ParseFile(item.file, reader_.bounds.maxFileBytes, {}, item.kind);
            } catch (const errors::FileError& error) {
                // A fault in the first file goes to the caller as it is; one in a referenced file
                // goes to the reader, which may return to carry on without it. The reported error
                // and referrer are borrowed, and the error lives only until this handler ends.
                if (next == 0) {
                    throw;
                }
                reader_.unfollowed({Unfollowed::Why::Unreadable, files_[item.referrer],
                                    item.location, item.line, item.entryLine, &error});
                continue;
            }
            const DescriptionFile& kept = files_.emplace_back(std::move(file));
            reader_.read(kept);
            FollowAll(files_.size() - 1);
        }
        std::vector<DescriptionFile> files;
        files.reserve(files_.size());
        for (DescriptionFile& file : files_) {
            files.push_back(std::move(file));
        }
        return files;
    }

private:
    // The references of a file, where they count: a WSDL's imports, then the references of the
    // schemas in its types; a schema's own.
    void FollowAll(std::size_t index) {
        const DescriptionFile& file = files_[index];
        const xmlNode* root = xmlDocGetRootElement(file.doc.get());
        // Chosen by the root element, not by the kind the file was queued as. Any other root has
        // no references followed.
        if (Is(root, kWsdlNs, "definitions")) {
            for (const xmlNode* import : Children(root, kWsdlNs, "import")) {
                Follow(index, import, {});
            }
            if (!reader_.schemas) {
                return;
            }
            for (const xmlNode* types : Children(root, kWsdlNs, "types")) {
                for (const xmlNode* schema : Children(types, kSchemaNs, "schema")) {
                    FollowSchema(index, schema, {});
                }
            }
        } else if (reader_.schemas && Is(root, kSchemaNs, "schema")) {
            FollowSchema(index, root, file.chameleon);
        }
    }

    // The namespace is handed down through a chain of includes: if a schema of urn:a includes
    // b.xsd, which has no targetNamespace and includes c.xsd, then c.xsd is queued with urn:a too.
    // An imported schema gets an empty one, as it takes nothing from its importer.
    void FollowSchema(std::size_t index, const xmlNode* schema, const std::string& chameleon) {
        // What an included schema without a namespace takes: this schema's own, or what it took.
        const std::string ns = AttributeOr(schema, "targetNamespace", chameleon);
        for (const xmlNode* child = schema->children; child; child = child->next) {
            const ReferenceElement* reference = ReferenceOf(child);
            if (reference != nullptr && reference->kind != ReferenceKind::WsdlImport) {
                Follow(index, child, reference->kind == ReferenceKind::SchemaImport ? "" : ns);
            }
        }
    }

    // One reference of the file at `index`: checked and queued, or reported.
    void Follow(std::size_t index, const xmlNode* node, const std::string& chameleon) {
        const DescriptionFile& from = files_[index];
        // The node must be a reference element, since the result is not tested; both callers make
        // sure of that.
        const ReferenceElement& reference = *ReferenceOf(node);
        const std::string location = AttributeOr(node, reference.attribute);
        if (location.empty()) {
            return; // a namespace without a location names nothing to read
        }
        const int line = LineOf(node);
        const int entryLine = from.entryLine > 0 ? from.entryLine : line;
        const auto report = [&](Unfollowed::Why why) {
            reader_.unfollowed({why, from, location, line, entryLine, nullptr});
        };
        // Relative to the referring file, not to the working directory: "../xsd/b.xsd" in
        // d/wsdl/a.wsdl gives d/xsd/b.xsd.
        const fs::path target =
            (from.file.parent_path() / PathOfReference(location)).lexically_normal();
        std::error_code error;
        const bool local = IsLocalPath(location);
        // The disk is asked only about local locations. A local copy of a standard schema passes
        // this test and is read like any other file.
        if (!local || !fs::is_regular_file(target, error)) {
            if (!ImportsStandardSchema(node)) { // else built in
                report(local ? Unfollowed::Why::Missing : Unfollowed::Why::Remote);
            }
            return;
        }
        // The namespace is part of the key, so one file included from urn:a and from urn:b is
        // loaded twice, once for each.
        if (!seen_.insert({FileIdentity(target), chameleon}).second) {
            return;
        }
        const std::uint64_t size = fs::file_size(target, error);
        if (!error && size > reader_.bounds.maxFileBytes) {
            report(Unfollowed::Why::TooLarge);
            return;
        }
        // Handled entries stay in pending_, so its size counts every file accepted so far,
        // unreadable ones included. With a bound of 500, the reference that would add the 501st is
        // reported.
        if (pending_.size() >= reader_.bounds.maxFiles) {
            report(Unfollowed::Why::TooMany);
            return;
        }
        total_ += error ? 0 : size;
        if (total_ > reader_.bounds.maxTotalBytes) {
            report(Unfollowed::Why::TooLargeAll);
            return;
        }
        pending_.push_back(
            {target, KindOf(reference.kind), index, location, line, entryLine, chameleon});
    }

    const DescriptionReader& reader_;
    std::deque<DescriptionFile> files_; // stable: readers keep references to them
    std::vector<Pending> pending_;
    std::set<std::pair<fs::path, std::string>> seen_;
    std::uint64_t total_ = 0;
};

} // namespace

// Looks for a scheme: a letter, then letters, digits, "+", "-" or "." up to a colon. "urn:x" is
// not local, while "a/b:c.xsd" is, because the slash comes before the colon. "C:/x.xsd" has the
// form of a scheme and is not local either.
bool IsLocalPath(std::string_view location) {
    if (location.starts_with("//")) {
        return false;
    }
    if (location.empty() || !std::isalpha(static_cast<unsigned char>(location.front()))) {
        return true;
    }
    for (const char c : location) {
        if (c == ':') {
            return false;
        }
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return true;
        }
    }
    return true;
}

// Cut first, decoded second, so an escaped "#" stays in the name: "a%23b.xsd?v=1" gives "a#b.xsd".
std::string PathOfReference(std::string_view location) {
    return base::PercentDecoded(location.substr(0, location.find_first_of("?#")));
}

// canonical resolves symbolic links but needs an existing file; otherwise the absolute path,
// tidied as text alone, stands in.
std::filesystem::path FileIdentity(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(file, error);
    return error ? std::filesystem::absolute(file, error).lexically_normal() : canonical;
}

const ReferenceElement* ReferenceOf(const xmlNode* node) {
    const auto* found = std::find_if(
        kReferenceElements.begin(), kReferenceElements.end(),
        [node](const ReferenceElement& item) { return Is(node, item.ns, item.localName); });
    return found == kReferenceElements.end() ? nullptr : found;
}

DescriptionKind KindOf(ReferenceKind kind) {
    return kind == ReferenceKind::WsdlImport ? DescriptionKind::Wsdl : DescriptionKind::Schema;
}

// Include and redefine never qualify, as they stay within the namespace of the schema that uses
// them.
bool ImportsStandardSchema(const xmlNode* node) {
    const ReferenceElement* reference = ReferenceOf(node);
    return reference != nullptr &&
           (reference->kind == ReferenceKind::WsdlImport ||
            reference->kind == ReferenceKind::SchemaImport) &&
           FindStandardSchema(AttributeOr(node, "namespace")) != nullptr;
}

std::vector<DescriptionFile> LoadDescription(const std::filesystem::path& first,
                                             const DescriptionReader& reader) {
    return Loader(reader).Run(first);
}

} // namespace quendarix::xml
