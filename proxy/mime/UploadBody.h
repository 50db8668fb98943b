#pragma once
// The body of one upload as a row of pieces: bytes in memory (the MIME framing, the header blocks
// that must never reach a file), ranges of files (the staged envelope, a binary attachment as it
// is) and files encoded as base64 while they are sent (an attachment inline). Its size is known
// before the first byte goes out, it can be read again from any position (libcurl rewinds for
// HTTP Digest), and reading it takes a fixed amount of memory whatever the files' sizes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quendarix {

// Checks bytes of a file before they go out (a parser reading them).
class UploadGate {
public:
    UploadGate() = default;
    UploadGate(const UploadGate&) = delete;
    UploadGate& operator=(const UploadGate&) = delete;
    virtual ~UploadGate() = default;
    // The file's `bytes` from `position`, read by the body, about to go out (again, after a
    // rewind). Throws when they never may.
    virtual void Check(std::uint64_t position, std::string_view bytes) = 0;
};

class UploadBody {
public:
    // Bytes the caller keeps alive and unchanged until the upload ends.
    void AddView(std::string_view bytes);
    // Bytes the body keeps.
    void AddText(std::string text);
    // `length` bytes of the open file `fd` from `offset`; `what` names the file in a read error.
    // With a gate, each block read passes it before it goes out.
    void AddFile(int fd, std::uint64_t offset, std::uint64_t length, std::string what,
                 UploadGate* gate = nullptr);
    // The same range, sent as base64 text.
    void AddBase64File(int fd, std::uint64_t offset, std::uint64_t length, std::string what);

    [[nodiscard]] std::uint64_t Size() const { return size_; }
    // Some piece waits for a gate.
    [[nodiscard]] bool Gated() const;

    // Copies up to `capacity` bytes from the current position and moves on; 0 at the end. Throws
    // LibraryError when a file cannot be read or ends early.
    std::size_t Read(char* buffer, std::size_t capacity);
    // False for a position past the end.
    bool Seek(std::uint64_t position);

private:
    enum class Kind : std::uint8_t { View, Text, File, Base64File };
    struct Piece {
        Kind kind = Kind::View;
        std::uint64_t start = 0;  // position of its first byte in the body
        std::uint64_t length = 0; // bytes it adds to the body
        std::string_view view = {};
        std::string text = {};
        int fd = -1;
        std::uint64_t offset = 0;       // in the file
        std::uint64_t sourceLength = 0; // bytes of the file a base64 piece encodes
        std::string what = {};
        UploadGate* gate = nullptr;
    };

    void Add(Piece piece);
    std::size_t ReadPiece(const Piece& piece, std::uint64_t at, char* buffer, std::size_t count);
    // The buffer of kWindowSourceBytes for the file's bytes that are encoded next.
    char* Source();
    void ReadFileExactly(const Piece& piece, std::uint64_t offset, char* buffer, std::size_t count);

    std::vector<Piece> pieces_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    std::size_t current_ = 0; // the piece that holds position_ (a hint: reading is sequential)

    // The last stretch of base64 text made, so that each source byte is read and encoded once.
    std::size_t windowPiece_ = SIZE_MAX;
    std::uint64_t windowStart_ = 0; // within the piece's text
    std::string window_;
    std::string source_;
};

} // namespace quendarix
