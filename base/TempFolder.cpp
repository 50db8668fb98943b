/*
 * Ties a folder on disk to one path, where an empty path_ means there is nothing to remove. Make
 * creates the folder and hands its path to the object, a move passes it on and empties the source,
 * and the destructor deletes what is still held.
 */
#include "base/TempFolder.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

namespace base {

std::optional<TempFolder> TempFolder::Make(const std::filesystem::path& parent,
                                           std::string_view prefix) {
    std::string pattern = (parent / prefix).native() + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::nullopt;
    return TempFolder(std::move(pattern));
}

std::filesystem::path TempFolder::SystemFolder() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read only; nothing here sets the environment
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && tmp[0] == '/' ? std::filesystem::path(tmp)
                                           : std::filesystem::path("/tmp");
}

TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
    if (this != &other) {
        // The folder held so far goes first; once its path is overwritten, nothing would remove
        // it.
        Remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

TempFolder::~TempFolder() {
    Remove();
}

void TempFolder::Remove() noexcept {
    if (path_.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
}

} // namespace base
