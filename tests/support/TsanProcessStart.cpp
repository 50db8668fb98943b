// Linked into every test executable of the ThreadSanitizer build only (tests/CMakeLists.txt).
//
// Qt's QProcess starts a program with clone(CLONE_VM | CLONE_VFORK): the child runs in the
// parent's memory until it calls exec. ThreadSanitizer's clone interceptor takes the child's start
// for a fork of a multi-threaded process and records that in the runtime's state, which the child
// shares with the parent here: from then on the parent's thread is no longer checked and the next
// thread the parent starts ends the process ("starting new threads after multi-threaded fork").
// Qt itself uses a plain fork when it is built with a sanitizer; the system's Qt is not, so the
// tests make that choice for it: the same child with its own copy of the memory.

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" __attribute__((visibility("default"))) int clone(int (*fn)(void*), void* stack,
                                                            int flags, void* arg, ...) noexcept {
    va_list rest;
    va_start(rest, arg);
    auto* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);

    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    // The runtime's interceptor, which calls the C library's clone.
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone")); // NOLINT
    constexpr int kSharedMemoryStart = CLONE_VM | CLONE_VFORK;
    if ((flags & kSharedMemoryStart) == kSharedMemoryStart && (flags & CLONE_THREAD) == 0)
        flags &= ~kSharedMemoryStart;
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
