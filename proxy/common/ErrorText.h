#pragma once
// Pieces of the library's Czech error texts that every table of them uses: a name in Czech
// quotation marks, a size in MiB, the line of a fault.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quendarix::errors {

inline std::string Quoted(std::string_view text) {
    return "„" + std::string(text) + "“";
}

inline std::string QuotedFile(const std::filesystem::path& file) {
    return Quoted(file.native());
}

// Whole mebibytes (the bounds are all whole).
inline std::string Mebibytes(std::uint64_t bytes) {
    return std::to_string(bytes / (std::uint64_t{1} << 20)) + " MiB";
}

// " (řádek N)", or nothing when no line is known.
inline std::string OnLine(int line) {
    return line > 0 ? " (řádek " + std::to_string(line) + ")" : std::string();
}

} // namespace quendarix::errors
