/*
 * Builds error records and turns them into the text shown to the user. Construction copies the
 * message and the bare file name into the record's own buffers, so a thrown record doesn't depend
 * on the caller's strings. The formatter reads them back as views, valid only while the record
 * lives.
 */
#include "Exception.h"

#include "base/TextCut.h"

#include <charconv>

namespace plomik {

Exception::Exception(std::string_view messageText, std::string_view sourcePath,
                     std::int32_t sourceLine)
    : line(sourceLine) {
    base::CopyCut(message, messageText);
    base::CopyCut(file, SourceBaseName(sourcePath));
}

Exception::Exception(std::string_view messageText) {
    base::CopyCut(message, messageText);
}

std::string_view Exception::Message() const {
    return base::BufferText(message);
}

std::string_view Exception::File() const {
    return base::BufferText(file);
}

std::string_view SourceBaseName(std::string_view sourcePath) {
    // "app/x\y.cpp" gives "y.cpp"; a path ending in a separator gives an empty name.
    const auto separator = sourcePath.find_last_of("/\\");
    return separator == std::string_view::npos ? sourcePath : sourcePath.substr(separator + 1);
}

void RaiseError(std::string_view message, std::string_view sourcePath, std::int32_t line) {
    throw Exception(message, sourcePath, line);
}

void RaiseError(std::string_view message) {
    throw Exception(message);
}

void FormatException(const Exception& record, ErrorText* output) {
    if (output == nullptr)
        return;
    const std::string_view message = record.Message();
    // An empty message yields empty text even when a position is set, and RunMainDialog then shows
    // no box.
    if (message.empty()) {
        (*output)[0] = '\0';
        return;
    }
    const std::string_view file = record.File();
    // Either a nonzero line or a file name is enough to select the long form.
    if (record.line == 0 && file.empty()) {
        base::CopyCut(*output, message);
        return;
    }
    // "Chyba: %s\nsoubor: %s řádek: %d" assembled in a working buffer large enough for the longest
    // message, file name and line; only the final copy cuts.
    constexpr std::string_view prefix = "Chyba: ";
    constexpr std::string_view fileLabel = "\nsoubor: ";
    constexpr std::string_view lineLabel = " řádek: ";
    // The 12 spare characters hold any 32-bit line number (at most 11, as in -2147483648), so
    // to_chars below cannot run out of room.
    std::array<char,
               prefix.size() + kMessageSize + fileLabel.size() + kFileSize + lineLabel.size() + 12>
        work{};
    std::size_t used = 0;
    const auto append = [&](std::string_view part) {
        part.copy(work.data() + used, part.size());
        used += part.size();
    };
    append(prefix);
    append(message);
    append(fileLabel);
    append(file);
    append(lineLabel);
    const auto number = std::to_chars(work.data() + used, work.data() + work.size(), record.line);
    used = static_cast<std::size_t>(number.ptr - work.data());
    base::CopyCut(*output, {work.data(), used});
}

} // namespace plomik
