#pragma once
// Files of one call: the input files read, the request body staged, the answer written atomically.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace quendarix {

struct FileCloser {
    void operator()(std::FILE* file) const {
        std::fclose(file); // NOLINT(cppcoreguidelines-owning-memory): the FILE is ours alone
    }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens an existing regular file for reading. `what` names it in the message, e.g.
// "Soubor se vstupními daty". Throws LibraryError (input type) when it cannot be read.
UniqueFile OpenInputFile(const std::filesystem::path& path, std::string_view what);

// A nameless temporary file (gone when closed), for a request body or an answer nobody keeps.
UniqueFile AnonymousTempFile();

// The size of an open file in bytes.
std::uint64_t FileSize(std::FILE* file);

// Writes a file so that it is either untouched or wholly replaced: the data goes to a temporary
// file in the same folder, which Commit() renames over the target. Without Commit() the
// temporary file is removed and the target stays as it was.
class AtomicOutput {
public:
    // Throws LibraryError (input type) when the folder is missing or not writable; `what` names
    // the field.
    AtomicOutput(std::filesystem::path target, std::string_view what);
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;
    ~AtomicOutput();

    [[nodiscard]] std::FILE* File() const { return file_.get(); }
    void Commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::string what_;
    UniqueFile file_;
    bool committed_ = false;
};

// "„path“" for messages.
std::string QuotedPath(const std::filesystem::path& path);

} // namespace quendarix
