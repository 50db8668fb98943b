#include "catalogue/CatalogueFingerprint.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

namespace quendarix {

namespace {

namespace fs = std::filesystem;

// Bounds of the walk. Past them the fingerprint is not whole and the catalogue is read at every
// listing, as it was before it was kept.
constexpr std::size_t kMaxEntries = 10000;
constexpr int kMaxDepth = 16;

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

std::int64_t Nanoseconds(const timespec& time) {
    constexpr std::int64_t kPerSecond = 1'000'000'000;
    return static_cast<std::int64_t>(time.tv_sec) * kPerSecond + time.tv_nsec;
}

class Walk {
public:
    explicit Walk(std::vector<CatalogueFingerprint::Entry>& entries) : entries_(entries) {}

    // Records `path` and, for a folder, everything below it. False when past the bounds.
    bool Add(const fs::path& path, int depth) {
        if (entries_.size() >= kMaxEntries || depth > kMaxDepth) {
            return false;
        }
        CatalogueFingerprint::Entry entry;
        entry.path = path.native();
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) {
            entry.error = errno;
            entries_.push_back(std::move(entry));
            return true;
        }
        entry.device = info.st_dev;
        entry.inode = info.st_ino;
        entry.mode = info.st_mode;
        entry.size = info.st_size;
        entry.modified = Nanoseconds(info.st_mtim);
        entry.changed = Nanoseconds(info.st_ctim);
        entries_.push_back(std::move(entry));
        if (!S_ISDIR(info.st_mode)) {
            return true;
        }
        // A folder reached again through a link to one of its own parents is not walked again.
        const std::pair<dev_t, ino_t> identity{info.st_dev, info.st_ino};
        if (std::find(parents_.begin(), parents_.end(), identity) != parents_.end()) {
            return true;
        }
        const std::size_t at = entries_.size() - 1;
        std::vector<std::string> names;
        if (const int error = Names(path, names); error != 0) {
            entries_[at].error = error;
            return true;
        }
        parents_.push_back(identity);
        bool whole = true;
        for (const std::string& name : names) {
            if (!Add(path / name, depth + 1)) {
                whole = false;
                break;
            }
        }
        parents_.pop_back();
        return whole;
    }

private:
    // The entries of `folder` in byte order of their names; errno when it cannot be listed.
    static int Names(const fs::path& folder, std::vector<std::string>& names) {
        const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
        if (!dir) {
            return errno;
        }
        errno = 0;
        while (const dirent* item = readdir(dir.get())) {
            const std::string_view name = item->d_name;
            if (name != "." && name != "..") {
                names.emplace_back(name);
            }
            if (names.size() > kMaxEntries) {
                break;
            }
        }
        if (errno != 0) {
            return errno;
        }
        std::sort(names.begin(), names.end());
        return 0;
    }

    std::vector<CatalogueFingerprint::Entry>& entries_;
    std::vector<std::pair<dev_t, ino_t>> parents_;
};

} // namespace

CatalogueFingerprint CatalogueFingerprint::Take(const std::vector<std::filesystem::path>& folders) {
    CatalogueFingerprint fingerprint;
    fingerprint.whole_ = true;
    Walk walk(fingerprint.entries_);
    for (const fs::path& folder : folders) {
        if (!walk.Add(folder, 0)) {
            fingerprint.whole_ = false;
            fingerprint.entries_.clear();
            break;
        }
    }
    return fingerprint;
}

bool CatalogueFingerprint::Same(const CatalogueFingerprint& other) const {
    return whole_ && other.whole_ && entries_ == other.entries_;
}

} // namespace quendarix
