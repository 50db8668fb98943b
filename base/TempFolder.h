#pragma once
// A new private folder (mkdtemp: mode 0700, a random name) that is removed with everything in it
// when its object goes, unless it was released first.

#include <filesystem>
#include <optional>
#include <string_view>

namespace base {

class TempFolder {
public:
    // A folder in `parent` named `prefix` and six random letters; nullopt when it cannot be made
    // (errno says why).
    static std::optional<TempFolder> Make(const std::filesystem::path& parent,
                                          std::string_view prefix);
    // Where temporary files go: $TMPDIR when it is an absolute path, else /tmp.
    static std::filesystem::path SystemFolder();

    TempFolder(TempFolder&& other) noexcept;
    TempFolder& operator=(TempFolder&& other) noexcept;
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return path_; }
    // The folder is no longer removed (it was renamed into place, say).
    void Release() noexcept { path_.clear(); }
    // Removes the folder now, with everything in it.
    void Remove() noexcept;

private:
    explicit TempFolder(std::filesystem::path path) noexcept : path_(std::move(path)) {}

    std::filesystem::path path_;
};

} // namespace base
