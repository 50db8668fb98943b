#include "common/Files.h"

#include "common/LibraryError.h"

#include "base/ErrnoText.h"
#include "base/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace quendarix {

namespace {

// The reason in Czech for the common cases; the system's text goes to the technical description.
std::string Reason(int error) {
    switch (error) {
    case ENOENT:
        return "neexistuje";
    case EACCES:
    case EPERM:
        return "není přístupný (chybí oprávnění)";
    case EISDIR:
        return "je složka, ne soubor";
    case ENOSPC:
        return "nelze zapsat: na disku není místo";
    case EROFS:
        return "nelze zapsat: svazek je jen pro čtení";
    default:
        return "nelze použít";
    }
}

[[noreturn]] void FileFailure(std::string_view what, const std::filesystem::path& path, int error) {
    throw LibraryError(std::string(what) + " " + QuotedPath(path) + " " + Reason(error) + ".",
                       kTypeInput, 0, 0, base::ErrnoText(error));
}

// What a special file is, for a message.
std::string KindOf(mode_t mode) {
    if (S_ISFIFO(mode))
        return "roura (FIFO)";
    if (S_ISSOCK(mode))
        return "soket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "zařízení";
    return "zvláštní soubor";
}

[[noreturn]] void NotRegularFailure(std::string_view what, const std::filesystem::path& path,
                                    mode_t mode) {
    throw LibraryError(std::string(what) + " " + QuotedPath(path) + " není běžný soubor (je to " +
                           KindOf(mode) + "); použít lze jen běžný soubor.",
                       kTypeInput, 0, 0, "not a regular file");
}

} // namespace

std::string QuotedPath(const std::filesystem::path& path) {
    return "„" + path.string() + "“";
}

UniqueFile OpenInputFile(const std::filesystem::path& path, std::string_view what) {
    // Non-blocking, so that a FIFO (which would wait in open() for a writer) or a device is
    // opened at once and refused by the check below; a regular file ignores the flag, which is
    // cleared all the same before the file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        FileFailure(what, path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        FileFailure(what, path, error);
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        FileFailure(what, path, EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        NotRegularFailure(what, path, info.st_mode);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        FileFailure(what, path, error);
    }
    UniqueFile file(::fdopen(fd, "rb"));
    if (!file) {
        const int error = errno;
        ::close(fd);
        FileFailure(what, path, error);
    }
    return file;
}

UniqueFile AnonymousTempFile() {
    UniqueFile file(std::tmpfile());
    if (!file) {
        throw LibraryError("Nelze vytvořit dočasný soubor.", kTypeOther, 0, 0,
                           base::ErrnoText(errno));
    }
    return file;
}

std::uint64_t FileSize(std::FILE* file) {
    struct stat info {};
    if (std::fflush(file) != 0 || ::fstat(::fileno(file), &info) != 0)
        throw LibraryError("Nelze zjistit velikost dočasného souboru.", kTypeOther, 0, 0,
                           base::ErrnoText(errno));
    return static_cast<std::uint64_t>(info.st_size);
}

AtomicOutput::AtomicOutput(std::filesystem::path target, std::string_view what)
    : target_(std::move(target)), what_(what) {
    // The rules of the replacement (links replaced, never followed; FIFOs, sockets and devices
    // refused; the mode kept) are base::CreateReplacement's, which plomik's -o files share.
    const base::ReplacementFile replacement = base::CreateReplacement(target_);
    if (replacement.notRegularMode != 0)
        NotRegularFailure(what_, target_, replacement.notRegularMode);
    if (replacement.fd < 0)
        FileFailure(what_, target_, replacement.error);
    temporary_ = replacement.temporary;
    file_.reset(::fdopen(replacement.fd, "w+b"));
    if (!file_) {
        const int error = errno;
        ::close(replacement.fd);
        std::error_code ec;
        std::filesystem::remove(temporary_, ec);
        FileFailure(what_, target_, error);
    }
}

AtomicOutput::~AtomicOutput() {
    if (!committed_) {
        file_.reset();
        std::error_code ec;
        std::filesystem::remove(temporary_, ec);
    }
}

void AtomicOutput::Commit() {
    std::FILE* file = file_.get();
    // No fsync: like any download tool, the answer is left to the page cache; the rename alone
    // keeps the old file whole until the new one is complete.
    if (std::fflush(file) != 0)
        FileFailure(what_, target_, errno);
    if (std::fclose(file_.release()) != 0) // NOLINT(cppcoreguidelines-owning-memory)
        FileFailure(what_, target_, errno);
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
        FileFailure(what_, target_, errno);
    committed_ = true;
}

} // namespace quendarix
