#pragma once
// An owned handle of a dynamically loaded library: dlopen on construction, dlclose once at the
// end of its life.

#include <memory>
#include <string>

namespace plomik {

class DynamicLibrary {
public:
    // Loads `fileName` with RTLD_NOW | RTLD_LOCAL. A bare name follows the loader's search (the
    // executable's RUNPATH); the result may be empty (see IsLoaded).
    explicit DynamicLibrary(const std::string& fileName);

    [[nodiscard]] bool IsLoaded() const { return handle_ != nullptr; }
    // The address of an exported symbol, or null.
    [[nodiscard]] void* Symbol(const char* name) const;
    // Closes the library now; afterwards nothing is loaded.
    void Free() { handle_.reset(); }

private:
    struct Closer {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, Closer> handle_;
};

} // namespace plomik
