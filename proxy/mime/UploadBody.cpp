#include "mime/UploadBody.h"

#include "common/LibraryError.h"
#include "mime/Base64Stream.h"

#include "base/Descriptors.h"
#include "base/ErrnoText.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace quendarix {

namespace {

// Source bytes encoded at a time: whole groups of three, 64 KiB of text (the upload block).
constexpr std::size_t kWindowSourceBytes = std::size_t{3} * 16 * 1024;

} // namespace

void UploadBody::Add(Piece piece) {
    // An empty piece would share its start with the next one; without it, each piece holds at
    // least one byte of the body.
    if (piece.length == 0)
        return;
    piece.start = size_;
    size_ += piece.length;
    pieces_.push_back(std::move(piece));
}

void UploadBody::AddView(std::string_view bytes) {
    Add({.kind = Kind::View, .start = 0, .length = bytes.size(), .view = bytes});
}

void UploadBody::AddText(std::string text) {
    const std::uint64_t length = text.size();
    Add({.kind = Kind::Text, .start = 0, .length = length, .text = std::move(text)});
}

void UploadBody::AddFile(int fd, std::uint64_t offset, std::uint64_t length, std::string what,
                         UploadGate* gate) {
    Add({.kind = Kind::File,
         .start = 0,
         .length = length,
         .fd = fd,
         .offset = offset,
         .what = std::move(what),
         .gate = gate});
}

void UploadBody::AddBase64File(int fd, std::uint64_t offset, std::uint64_t length,
                               std::string what) {
    Add({.kind = Kind::Base64File,
         .start = 0,
         .length = Base64Length(length),
         .fd = fd,
         .offset = offset,
         .sourceLength = length,
         .what = std::move(what)});
}

bool UploadBody::Gated() const {
    return std::any_of(pieces_.begin(), pieces_.end(),
                       [](const Piece& piece) { return piece.gate != nullptr; });
}

bool UploadBody::Seek(std::uint64_t position) {
    if (position > size_)
        return false;
    // Exactly size_ is allowed, and the next Read then returns 0. The base64 window stays, as it
    // is keyed by piece and text range, not by position.
    position_ = position;
    current_ = 0;
    return true;
}

std::size_t UploadBody::Read(char* buffer, std::size_t capacity) {
    std::size_t done = 0;
    while (done < capacity && position_ < size_) {
        // Pieces are in order and cover the body: from the hint (or the start, after a seek
        // back) to the piece that holds the position.
        if (current_ >= pieces_.size() || position_ < pieces_[current_].start)
            current_ = 0;
        while (position_ >= pieces_[current_].start + pieces_[current_].length)
            ++current_;
        const Piece& piece = pieces_[current_];
        const std::uint64_t at = position_ - piece.start;
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(capacity - done, piece.length - at));
        const std::size_t n = ReadPiece(piece, at, buffer + done, count);
        done += n;
        position_ += n;
    }
    return done;
}

std::size_t UploadBody::ReadPiece(const Piece& piece, std::uint64_t at, char* buffer,
                                  std::size_t count) {
    switch (piece.kind) {
    case Kind::View:
        std::memcpy(buffer, piece.view.data() + at, count);
        return count;
    case Kind::Text:
        std::memcpy(buffer, piece.text.data() + at, count);
        return count;
    case Kind::File:
        ReadFileExactly(piece, piece.offset + at, buffer, count);
        if (piece.gate != nullptr)
            piece.gate->Check(piece.offset + at, {buffer, count});
        return count;
    case Kind::Base64File:
        break;
    }
    // From the start of a group, whole groups go straight into the buffer (with room for the
    // terminating zero the encoder writes too): no window to fill and copy.
    if (at % 4 == 0 && count > 4) {
        const std::uint64_t from = at / 4 * 3;
        const auto bytes = static_cast<std::size_t>(std::min<std::uint64_t>(
            {kWindowSourceBytes, piece.sourceLength - from, (count - 1) / 4 * 3}));
        ReadFileExactly(piece, piece.offset + from, Source(), bytes);
        return EncodeBase64({source_.data(), bytes}, buffer);
    }
    const auto index = static_cast<std::size_t>(&piece - pieces_.data());
    if (windowPiece_ != index || at < windowStart_ || at >= windowStart_ + window_.size()) {
        // Encode the stretch of whole groups that holds `at`; one group when the buffer has room
        // for no more (the next read starts at a group again).
        const std::uint64_t group = at / 4;
        const std::uint64_t from = group * 3;
        const auto bytes = static_cast<std::size_t>(
            std::min<std::uint64_t>(count > 4 ? kWindowSourceBytes : 3, piece.sourceLength - from));
        ReadFileExactly(piece, piece.offset + from, Source(), bytes);
        window_.clear();
        AppendBase64(window_, {source_.data(), bytes});
        windowPiece_ = index;
        windowStart_ = group * 4;
    }
    const std::size_t offset = static_cast<std::size_t>(at - windowStart_);
    const std::size_t n = std::min(count, window_.size() - offset);
    std::memcpy(buffer, window_.data() + offset, n);
    return n;
}

char* UploadBody::Source() {
    // Made once at its full size: resizing it to each read's length filled it with zeros again
    // after every short read.
    if (source_.empty())
        source_.resize(kWindowSourceBytes);
    return source_.data();
}

void UploadBody::ReadFileExactly(const Piece& piece, std::uint64_t offset, char* buffer,
                                 std::size_t count) {
    const base::Transfer read =
        base::ReadAllAt(piece.fd, std::as_writable_bytes(std::span(buffer, count)), offset);
    if (read.bytes < count) {
        const bool shortened = read.error == 0;
        throw LibraryError("Čtení souboru " + piece.what + " během odesílání selhalo" +
                               (shortened ? ": soubor se mezitím zkrátil." : "."),
                           kTypeInput, 0, 0,
                           shortened ? std::string("unexpected end of file")
                                     : base::ErrnoText(read.error));
    }
}

} // namespace quendarix
