#pragma once
// Internal to the Win32 side: an owned HANDLE.

#include <windows.h>

namespace zento::platform::win32 {

// Closes its handle when destroyed; both failure values of the Win32 calls (NULL, INVALID_HANDLE_VALUE)
// count as empty.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle();
    bool valid() const;
    HANDLE get() const { return handle_; }
    // Gives the handle up without closing it.
    HANDLE release();

private:
    HANDLE handle_;
};

} // namespace zento::platform::win32
