/*
 * Finds the parts of a multipart body stored in a file and records for each its headers and the
 * byte range of its body, without copying the body. The scan alternates between two steps:
 * locating a boundary line and taking the header lines after it. Both read through one FileSearch,
 * which keeps the block read last. Parsing the media type supplies the boundary and the start
 * parameter that names the root part. Broken framing is thrown as an answer error.
 */
#include "mime/Multipart.h"

#include "common/LibraryError.h"

#include "base/Descriptors.h"
#include "base/ErrnoText.h"
#include "base/TextCut.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

namespace quendarix {

namespace {

// Has to be longer than the longest text searched for, which is 203 bytes: a line break, "--" and
// a boundary of kMaxBoundary.
constexpr std::size_t kSearchBlock = std::size_t{1} << 20;
constexpr std::size_t kMaxHeaderBytes = std::size_t{16} * 1024;
// Bounds the list of parts, which could otherwise grow with the answer if it held little but
// delimiter lines.
constexpr std::size_t kMaxParts = 1000;
constexpr std::size_t kMaxBoundary = 200; // RFC 2046 allows 70; some senders use more

[[noreturn]] void Malformed(const std::string& why) {
    throw LibraryError(why, kTypeAnswer);
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // tolower is defined only for EOF and the values of unsigned char, hence the type of the
    // parameter.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string_view TrimSpace(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// "<id>" -> "id"
std::string Unbracketed(std::string_view id) {
    id = TrimSpace(id);
    // Brackets are taken off only as a pair, so "<id" stays as it is.
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
        id = id.substr(1, id.size() - 2);
    return std::string(id);
}

// Finds bytes in the file without holding more than a block of it. The block read last is kept
// and searched on from where the caller goes on, so the file is read about once from start to
// end, however many near-misses (lines that begin like a delimiter) it holds.
class FileSearch {
public:
    FileSearch(int fd, std::uint64_t size, const Deadline& deadline)
        : fd_(fd), size_(size), deadline_(deadline) {}

    // The first position >= from where `needle` starts.
    std::optional<std::uint64_t> Find(std::string_view needle, std::uint64_t from) {
        while (from < size_ && size_ - from >= needle.size()) {
            deadline_.Check();
            // Afterwards blockStart_ is not above `from`, so the subtraction below cannot wrap.
            Cover(from, needle.size());
            const std::size_t offset = static_cast<std::size_t>(from - blockStart_);
            const void* hit = ::memmem(block_.data() + offset, block_.size() - offset,
                                       needle.data(), needle.size());
            if (hit != nullptr)
                return blockStart_ +
                       static_cast<std::uint64_t>(static_cast<const char*>(hit) - block_.data());
            // With a needle of 10 bytes and a block that ends at 1048576, the search resumes at
            // 1048567, so a match lying across two blocks is still found.
            const std::uint64_t blockEnd = blockStart_ + block_.size();
            // Fewer bytes than the needle means that the file ended before size_; going on would
            // read the same place again and again.
            if (block_.size() - offset < needle.size() || blockEnd >= size_)
                return std::nullopt;
            // The next block overlaps this one by the needle less one byte.
            from = blockEnd - needle.size() + 1;
        }
        return std::nullopt;
    }

    // Gives fewer bytes, or none, at the end of the file. A range outside the block is read
    // directly and leaves the block alone, so a short look aside does not cost the search its
    // place.
    std::string Read(std::uint64_t offset, std::size_t count) {
        std::string bytes;
        if (offset >= size_)
            return bytes;
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
        if (offset >= blockStart_ && offset + count <= blockStart_ + block_.size())
            return block_.substr(static_cast<std::size_t>(offset - blockStart_), count);
        ReadRange(fd_, offset, count, bytes);
        return bytes;
    }

private:
    // Makes the block hold [from, from + need), or [from, end of file) when that is shorter:
    // the block already read when it does, else a new block read from `from`.
    void Cover(std::uint64_t from, std::size_t need) {
        const std::uint64_t blockEnd = blockStart_ + block_.size();
        // Capped at size_, so that near the end a block reaching the end of the file is enough.
        const std::uint64_t wanted = std::min<std::uint64_t>(from + need, size_);
        if (!block_.empty() && from >= blockStart_ && wanted <= blockEnd)
            return;
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kSearchBlock, size_ - from));
        ReadRange(fd_, from, count, block_);
        blockStart_ = from;
    }

    int fd_;
    std::uint64_t size_;
    std::uint64_t blockStart_ = 0;
    const Deadline& deadline_;
    std::string block_;
};

struct Delimiter {
    std::uint64_t at = 0;   // its first '-'
    std::uint64_t next = 0; // the byte after its line (the part's headers), or after "--"
    bool closing = false;
};

// The next delimiter line at or after `from`: "--boundary" at the start of a line, then "--" (the
// closing one) or transport padding up to the line break. A longer line that merely begins with
// the boundary is data.
std::optional<Delimiter> NextDelimiter(FileSearch& file, std::string_view dashBoundary,
                                       std::uint64_t from) {
    // The line break in the needle lets the search itself pass over a boundary in the middle of a
    // line.
    const std::string lineStart = "\n" + std::string(dashBoundary);
    while (true) {
        std::uint64_t at = 0;
        // At offset 0 there is no line break before a delimiter, so the search below could not
        // find it.
        if (from == 0 && file.Read(0, dashBoundary.size()) == dashBoundary) {
            at = 0;
        } else {
            // Starting one byte back takes in the line break that ends the previous line; without
            // it a delimiter exactly at `from`, as after an empty body, would be missed.
            const auto hit = file.Find(lineStart, from == 0 ? 0 : from - 1);
            if (!hit)
                return std::nullopt;
            at = *hit + 1;
        }
        const std::uint64_t after = at + dashBoundary.size();
        // Room for 80 characters of padding and a CRLF; a line whose break lies further on counts
        // as data.
        const std::string tail = file.Read(after, 82);
        if (tail.starts_with("--"))
            return Delimiter{at, after + 2, true};
        // If the tail is all padding the search gives npos, which min turns into the tail's size.
        // compare accepts that position and simply finds no match.
        const std::size_t padding = std::min(tail.find_first_not_of(" \t"), tail.size());
        if (tail.compare(padding, 2, "\r\n") == 0)
            return Delimiter{at, after + padding + 2, false};
        if (tail.compare(padding, 1, "\n") == 0)
            return Delimiter{at, after + padding + 1, false};
        // Moves past the first '-', so the same line break is not found again.
        from = at + 1;
    }
}

// The part's header lines up to the empty line; returns where its body begins.
std::uint64_t ReadHeaders(FileSearch& file, std::uint64_t from, std::size_t number,
                          MimePart& part) {
    const std::string block = file.Read(from, kMaxHeaderBytes);
    std::vector<std::string> lines;
    std::size_t lineStart = 0;
    while (true) {
        const std::size_t lineEnd = block.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            Malformed("hlavička části " + std::to_string(number) +
                      " nekončí prázdným řádkem (je neúplná nebo delší než 16 KiB)");
        std::string_view line(block.data() + lineStart, lineEnd - lineStart);
        // Lines may end in CRLF or in a bare line feed.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lineStart = lineEnd + 1;
        // If the first line is empty the part has no headers, and its body begins right after that
        // line.
        if (line.empty())
            break;
        // "Content-Type: a;" followed by a line with a tab and "b=c" becomes "Content-Type: a;
        // b=c".
        if ((line.front() == ' ' || line.front() == '\t') && !lines.empty())
            lines.back() += " " + std::string(TrimSpace(line)); // a folded line
        else
            lines.emplace_back(line);
    }
    // Runs only after the folds are joined, since a value may go on in the next line. A repeated
    // header overwrites the earlier value, and other names are passed over.
    for (const std::string& line : lines) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            Malformed("řádek hlavičky části " + std::to_string(number) + " „" +
                      std::string(base::CutUtf8(line, 80)) + "“ nemá dvojtečku");
        const std::string name = Lower(TrimSpace(std::string_view(line).substr(0, colon)));
        const std::string_view value = TrimSpace(std::string_view(line).substr(colon + 1));
        if (name == "content-id")
            part.contentId = Unbracketed(value);
        else if (name == "content-type")
            part.contentType = value;
        else if (name == "content-transfer-encoding")
            part.transferEncoding = Lower(value);
    }
    return from + lineStart;
}

} // namespace

// The comparison is exact and ParseMediaType lowers the names, so `name` must be in lower case. A
// missing parameter and an empty one look the same to the caller.
std::string MediaType::Parameter(std::string_view name) const {
    for (const auto& [key, value] : parameters) {
        if (key == name)
            return value;
    }
    return {};
}

// From multipart/related; boundary="a;b"; start="<r>" come the type multipart/related and the
// values a;b and <r>. Type and names are lowered, but values keep their case, which matters for a
// boundary.
MediaType ParseMediaType(std::string_view header) {
    MediaType media;
    const auto semicolon = header.find(';');
    media.type = Lower(TrimSpace(header.substr(0, semicolon)));
    std::size_t i = semicolon == std::string_view::npos ? header.size() : semicolon + 1;
    while (i < header.size()) {
        const auto equals = header.find('=', i);
        const auto nextSemicolon = header.find(';', i);
        // npos is the largest value, so with no semicolon left the second test is false and the
        // last parameter is still read.
        if (equals == std::string_view::npos || equals > nextSemicolon) {
            // A parameter without a value: skipped.
            i = nextSemicolon == std::string_view::npos ? header.size() : nextSemicolon + 1;
            continue;
        }
        std::string name = Lower(TrimSpace(header.substr(i, equals - i)));
        std::size_t j = equals + 1;
        while (j < header.size() && (header[j] == ' ' || header[j] == '\t'))
            ++j;
        std::string value;
        if (j < header.size() && header[j] == '"') {
            // A quoted string; a backslash takes the next character as it is.
            for (++j; j < header.size() && header[j] != '"'; ++j) {
                if (header[j] == '\\' && j + 1 < header.size())
                    ++j;
                value += header[j];
            }
            // The search starts at the closing quote, so a semicolon within the quotes does not
            // end the parameter. If that quote is missing, the value runs to the end of the
            // header.
            const auto end = header.find(';', j);
            i = end == std::string_view::npos ? header.size() : end + 1;
        } else {
            const auto end = header.find(';', j);
            value = TrimSpace(header.substr(j, end == std::string_view::npos ? end : end - j));
            i = end == std::string_view::npos ? header.size() : end + 1;
        }
        media.parameters.emplace_back(std::move(name), std::move(value));
    }
    return media;
}

// Replaces `out`. A file that ends early is no error here: `out` comes back shorter than `count`,
// and a caller that needs all the bytes must compare the sizes.
void ReadRange(int fd, std::uint64_t offset, std::size_t count, std::string& out) {
    out.resize(count);
    const base::Transfer read = base::ReadAllAt(fd, std::as_writable_bytes(std::span(out)), offset);
    if (read.error != 0)
        throw LibraryError("Čtení dočasného souboru s odpovědí selhalo.", kTypeOther, 0, 0,
                           base::ErrnoText(read.error));
    out.resize(read.bytes);
}

Multipart ScanMultipart(int fd, std::uint64_t size, const MediaType& type,
                        const Deadline& deadline) {
    const std::string boundary = type.Parameter("boundary");
    if (boundary.empty())
        Malformed("hlavička Content-Type neuvádí hranici částí (boundary)");
    if (boundary.size() > kMaxBoundary)
        Malformed("hranice částí (boundary) je delší než " + std::to_string(kMaxBoundary) +
                  " znaků");
    const std::string dashBoundary = "--" + boundary;
    FileSearch file(fd, size, deadline);

    Multipart message;
    // Text before the first delimiter is passed over, and so is anything after the closing one,
    // where the loop ends.
    auto delimiter = NextDelimiter(file, dashBoundary, 0);
    if (!delimiter)
        Malformed("tělo neobsahuje žádnou část ohraničenou hranicí z hlavičky Content-Type");
    while (!delimiter->closing) {
        if (message.parts.size() == kMaxParts)
            Malformed("zpráva má více než " + std::to_string(kMaxParts) + " částí");
        MimePart part;
        part.begin = ReadHeaders(file, delimiter->next, message.parts.size() + 1, part);
        const auto next = NextDelimiter(file, dashBoundary, part.begin);
        if (!next)
            Malformed("část " + std::to_string(message.parts.size() + 1) +
                      " není ukončena hranicí; zpráva je zřejmě neúplná");
        // The line break before the delimiter belongs to it, not to the part's body.
        std::uint64_t end = next->at - 1;
        // With begin at 100 and the body "abc" before a CRLF, the delimiter is at 105: `end`
        // starts at 104, the line feed, and drops to 103 for the carriage return.
        if (end > part.begin && file.Read(end - 1, 1) == "\r")
            --end;
        // With an empty body the delimiter can stand right at begin, its line break being the one
        // that closed the headers. `end` is then begin - 1, and max makes the range empty.
        part.end = std::max(end, part.begin);
        message.parts.push_back(std::move(part));
        delimiter = next;
    }
    if (message.parts.empty())
        Malformed("zpráva neobsahuje žádnou část");

    // Both this value and the Content-IDs have lost their brackets, so they compare equal with or
    // without them. If there is no start parameter, root keeps its initial value.
    const std::string start = Unbracketed(type.Parameter("start"));
    if (!start.empty()) {
        const auto root = std::find_if(message.parts.begin(), message.parts.end(),
                                       [&](const MimePart& p) { return p.contentId == start; });
        if (root == message.parts.end())
            Malformed("kořenová část <" + start + "> uvedená v parametru start chybí");
        message.root = static_cast<std::size_t>(root - message.parts.begin());
    }
    return message;
}

} // namespace quendarix
