#pragma once
// The Czech texts of the failures met while reading a description's schemas for a request
// template. Each names the file concerned, so the user knows what to fix.

#include "common/LibraryError.h"

#include <cstdint>
#include <filesystem>

namespace quendarix::errors {

LibraryError SchemaFilesTooMany(const std::filesystem::path& file, std::size_t maxFiles);
LibraryError SchemaFilesTooLarge(const std::filesystem::path& file, std::uint64_t maxBytes);

} // namespace quendarix::errors
