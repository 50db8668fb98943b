/*
 * Wraps dlopen, dlsym and dlclose around one owned handle.
 */
#include "base/DynamicLibrary.h"

#include <dlfcn.h>

namespace plomik {

DynamicLibrary::DynamicLibrary(const std::string& fileName)
    : handle_(dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) {
        // Copied at once, since a later dl call may overwrite the loader's text.
        const char* reason = dlerror();
        loadError_ = reason != nullptr ? reason : "";
    }
}

void* DynamicLibrary::Symbol(const char* name) const {
    return handle_ ? dlsym(handle_.get(), name) : nullptr;
}

// unique_ptr skips this for a null handle.
void DynamicLibrary::Closer::operator()(void* handle) const {
    dlclose(handle);
}

} // namespace plomik
