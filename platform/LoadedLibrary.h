#pragma once
// A system library loaded when first needed instead of linked: a linked library costs every start
// of the program its relocations, whether it is used or not. The functions that a table names (a
// tuple of pairs, each the exported name and the member of Functions that takes its address, as
// DynamicLibrary::Functions reads it) are had all or none. The library stays loaded as long as
// this object lives; callers keep one in a function-local static, loaded once per process.

#include "base/DynamicLibrary.h"

#include <optional>
#include <string>
#include <tuple>

namespace plomik {

template <typename Functions> class LoadedLibrary {
public:
    template <typename Table>
    LoadedLibrary(const std::string& fileName, const Table& table) : library_(fileName) {
        const auto functions = library_.Functions<Functions>(table);
        const bool whole = std::apply(
            [&](const auto&... row) { return ((functions.*row.second != nullptr) && ...); }, table);
        if (whole)
            functions_ = functions;
    }

    // The functions, or null when the library could not be loaded or lacks one of them.
    [[nodiscard]] const Functions* Get() const { return functions_ ? &*functions_ : nullptr; }

private:
    DynamicLibrary library_;
    std::optional<Functions> functions_;
};

} // namespace plomik
