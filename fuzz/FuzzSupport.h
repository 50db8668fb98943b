#pragma once
// What the fuzz targets share: an input held as a file in memory (the library reads answers and
// requests from files), a private folder for files a target must create, and the checks that
// turn a broken promise into a finding.

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace fuzz {

// Ends the run with a report: libFuzzer keeps the input as a crash.
[[noreturn]] inline void Fail(std::string_view what, std::string_view context = {}) {
    std::fprintf(stderr, "\n== fuzz check failed: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    if (!context.empty()) {
        const std::string_view shown = context.substr(0, 2048);
        std::fprintf(stderr, "== context (%zu bytes):\n%.*s\n", context.size(),
                     static_cast<int>(shown.size()), shown.data());
    }
    std::abort();
}

inline void Check(bool holds, std::string_view what, std::string_view context = {}) {
    if (!holds)
        Fail(what, context);
}

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size}; // NOLINT(*-reinterpret-cast)
}

// A file in memory (memfd): a real descriptor, a stdio stream on it and a path that opens it
// again, refilled for each input.
class MemoryFile {
public:
    explicit MemoryFile(const char* name) : fd_(::memfd_create(name, MFD_CLOEXEC)) {
        Check(fd_ >= 0, "memfd_create");
        stream_.reset(::fdopen(::dup(fd_), "w+b"));
        Check(stream_ != nullptr, "fdopen");
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() { ::close(fd_); }

    // Replaces the content with `bytes`; the stream stands at the start.
    void Fill(std::string_view bytes) {
        Clear();
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            Check(n > 0, "pwrite to the memory file");
            done += static_cast<std::size_t>(n);
        }
    }

    // Empties the file; the stream stands at the start.
    void Clear() {
        std::rewind(stream_.get());
        Check(::ftruncate(fd_, 0) == 0, "ftruncate of the memory file");
    }

    // Everything written so far (through the stream or the descriptor).
    [[nodiscard]] std::string Content() const {
        std::fflush(stream_.get());
        std::string content;
        char block[4096];
        for (off_t at = 0;; at += static_cast<off_t>(sizeof block)) {
            const ssize_t n = ::pread(fd_, block, sizeof block, at);
            Check(n >= 0, "pread from the memory file");
            if (n == 0)
                break;
            content.append(block, static_cast<std::size_t>(n));
        }
        return content;
    }

    [[nodiscard]] std::uint64_t Size() const {
        std::fflush(stream_.get());
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        return end < 0 ? 0 : static_cast<std::uint64_t>(end);
    }

    [[nodiscard]] int Fd() const { return fd_; }
    [[nodiscard]] std::FILE* Stream() const { return stream_.get(); }
    // A path that opens the same file again (from its start, with an offset of its own).
    [[nodiscard]] std::filesystem::path Path() const {
        return "/proc/self/fd/" + std::to_string(fd_);
    }

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    int fd_;
    std::unique_ptr<std::FILE, Closer> stream_;
};

// A fresh folder under $TMPDIR (the runner points it into the build tree), removed at the end.
class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/fuzz-XXXXXX";
        Check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp", pattern);
        path_ = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes `input` into `folder` as the file `main`; what follows a line "@@<part>@@" becomes a
// second file `part` (removed when the input has none), which the first may reference.
inline void WriteInputFiles(const std::filesystem::path& folder, std::string_view input,
                            const std::string& main, const std::string& part) {
    const auto write = [](const std::filesystem::path& file, std::string_view bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        Check(out.good(), "writing an input file", file.string());
    };
    const std::string split = "\n@@" + part + "@@\n";
    const std::size_t at = input.find(split);
    write(folder / main, input.substr(0, at));
    if (at == std::string_view::npos)
        std::filesystem::remove(folder / part);
    else
        write(folder / part, input.substr(at + split.size()));
}

// Well-formed UTF-8 (what the library documents for every text it hands out).
inline bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07u;
        } else {
            return false;
        }
        if (text.size() - i <= extra)
            return false; // cut short
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u)
                return false;
            code = (code << 6u) | (next & 0x3Fu);
        }
        const std::uint32_t least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Whether `xml` is a namespace-well-formed document; `why` receives libxml2's first error.
inline bool WellFormed(std::string_view xml, std::string& why) {
    struct ContextFree {
        void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
    };
    const std::unique_ptr<xmlParserCtxt, ContextFree> context(xmlNewParserCtxt());
    Check(context != nullptr, "xmlNewParserCtxt");
    xmlDoc* doc =
        xmlCtxtReadMemory(context.get(), xml.data(), static_cast<int>(xml.size()), "check.xml",
                          nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const bool fine = doc != nullptr && context->wellFormed != 0 && context->nsWellFormed != 0;
    if (!fine) {
        const xmlError* error = xmlCtxtGetLastError(context.get());
        why = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    }
    xmlFreeDoc(doc);
    return fine;
}

} // namespace fuzz
