#pragma once
// Internal to the Win32 side: an owned HANDLE and the calling thread's last error.

#include "platform/platform.h"

#include <windows.h>

namespace zento::platform::win32 {

// Closes its handle when destroyed; both failure values of the Win32 calls (NULL, INVALID_HANDLE_VALUE)
// count as empty.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) {
            CloseHandle(handle_);
        }
    }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    // Gives the handle up without closing it.
    HANDLE release() {
        const HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }

private:
    HANDLE handle_;
};

inline OsError last_error() {
    return os_error(static_cast<std::int64_t>(GetLastError()));
}

// What a path holding a NUL gets instead of a call (which would see only the part before the NUL).
inline OsError invalid_name() {
    return os_error(ERROR_INVALID_NAME);
}

} // namespace zento::platform::win32
