// The C library's file functions that the seam calls, defined again here: the program's own definitions come
// first, count, and hand on to the library's through dlsym(RTLD_NEXT).
#include "update/platform_calls.h"

#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// RTLD_NEXT starts the search after this program's own definitions. An ordinary lookup could find
// the function defined here, which would then call itself without end.
template <typename Function>
Function* next(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// Does nothing on a thread that is not counting, so calls made elsewhere in the program pass
// through uncounted.
void count(std::size_t zento::test::CallCounts::*field) {
    if (auto* counts = zento::test::detail::counting()) {
        ++(counts->*field);
    }
}

void count_open(int flags) {
    count(&zento::test::CallCounts::opens);
    // Both flags have to be set: O_CREAT alone also opens a file that already exists.
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
        count(&zento::test::CallCounts::exclusive);
    }
}

// The mode is there only when the flags create a file.
mode_t mode_argument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

} // namespace

using zento::test::CallCounts;

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    // Counted before the call is handed on, so an open that fails counts too.
    count_open(flags);
    // Looked up at the first call and kept for later ones.
    static auto* real = next<int(const char*, int, ...)>("open");
    // The mode is passed even when it is 0, since the library ignores it unless the flags create a
    // file.
    return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    count_open(flags);
    static auto* real = next<int(int, const char*, int, ...)>("openat");
    return real(dir, path, flags, mode);
}

int close(int fd) {
    count(&CallCounts::closes);
    static auto* real = next<int(int)>("close");
    return real(fd);
}

int fstat(int fd, struct stat* info) noexcept {
    count(&CallCounts::looks);
    static auto* real = next<int(int, struct stat*)>("fstat");
    // The real call comes last, so its errno reaches the caller unchanged.
    return real(fd, info);
}

// Shares its counter with fstat, so a look by path and one by descriptor weigh the same.
int fstatat(int dir, const char* path, struct stat* info, int flags) noexcept {
    count(&CallCounts::looks);
    static auto* real = next<int(int, const char*, struct stat*, int)>("fstatat");
    return real(dir, path, info, flags);
}

int mkdirat(int dir, const char* path, mode_t mode) noexcept {
    count(&CallCounts::makes);
    static auto* real = next<int(int, const char*, mode_t)>("mkdirat");
    return real(dir, path, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
    count(&CallCounts::writes);
    static auto* real = next<ssize_t(int, const void*, size_t)>("write");
    return real(fd, data, size);
}

} // extern "C"
