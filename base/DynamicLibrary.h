#pragma once
// An owned handle of a dynamically loaded library: dlopen on construction, dlclose once at the
// end of its life. No Qt: the tool and the command-line program both load the client library
// through it (it keeps the tool's namespace, where it began).

#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

namespace plomik {

class DynamicLibrary {
public:
    // Loads `fileName` with RTLD_NOW | RTLD_LOCAL. A bare name follows the loader's search (the
    // executable's RUNPATH); the result may be empty (see IsLoaded).
    explicit DynamicLibrary(const std::string& fileName);

    [[nodiscard]] bool IsLoaded() const { return handle_ != nullptr; }
    // The loader's reason when the load failed (dlerror), else empty.
    [[nodiscard]] const std::string& LoadError() const { return loadError_; }
    // The address of an exported symbol, or null.
    [[nodiscard]] void* Symbol(const char* name) const;
    // An exported function as a pointer of type Fn, or null.
    template <typename Fn> [[nodiscard]] Fn Function(const char* name) const {
        // dlsym hands back an object pointer; POSIX guarantees it converts to a function pointer.
        return reinterpret_cast<Fn>(Symbol(name)); // NOLINT(*-reinterpret-cast)
    }
    // The functions that `table` names, in an Exports: `table` is a tuple of pairs, each the
    // export's name and the member of Exports that takes its address. A function the library
    // lacks leaves its member null.
    template <typename Exports, typename Table>
    [[nodiscard]] Exports Functions(const Table& table) const {
        Exports exports{};
        std::apply(
            [&](const auto&... row) {
                ((exports.*row.second =
                      Function<std::remove_reference_t<decltype(exports.*row.second)>>(row.first)),
                 ...);
            },
            table);
        return exports;
    }
    // Closes the library now; afterwards nothing is loaded.
    void Free() { handle_.reset(); }

private:
    struct Closer {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, Closer> handle_;
    std::string loadError_;
};

} // namespace plomik
