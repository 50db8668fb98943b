#pragma once
// What a listing of the catalogue depends on, taken without reading any file: the folders' paths
// and, for each folder and every entry below it (hidden ones and subfolders included), its path,
// its kind and permissions, size, identity (device and inode) and the times of its last change,
// in nanoseconds. Two equal fingerprints mean the listing would read the same files as before;
// a file rewritten within the same tick of the file system's clock, with the same size, is the
// limit of this rule.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quendarix {

class CatalogueFingerprint {
public:
    // No walk: the same as no other fingerprint.
    CatalogueFingerprint() = default;

    // One walk of `folders` with stat, links followed as the listing follows them.
    static CatalogueFingerprint Take(const std::vector<std::filesystem::path>& folders);

    // Whether both walks were whole and found the same.
    [[nodiscard]] bool Same(const CatalogueFingerprint& other) const;

    struct Entry {
        std::string path;
        int error = 0; // errno of stat or of listing the folder; 0 when it succeeded
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint32_t mode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0; // nanoseconds since the epoch
        std::int64_t changed = 0;  // the inode's change time, set by the system on every write

        bool operator==(const Entry&) const = default;
    };

private:
    std::vector<Entry> entries_;
    bool whole_ = false; // false: not taken, or the walk passed its bounds
};

} // namespace quendarix
