// Win32 side: error texts.
#include "platform/error.h"

#include "platform/win32/utf16.h"

#include <memory>
#include <string_view>
#include <windows.h>

namespace zento::platform {

namespace {
struct LocalFreer {
    void operator()(wchar_t* text) const { LocalFree(text); }
};

// The system's messages end in a line break ("...specified.\r\n").
std::wstring_view trim_line_break(std::wstring_view text) {
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) {
        text.remove_suffix(1);
    }
    return text;
}
} // namespace

OsError os_error(std::int64_t code) {
    wchar_t* raw = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // raw, hence the cast of &raw. No insert arguments are passed, so IGNORE_INSERTS must stay: it
    // leaves sequences such as %1 in the text as they are.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    std::unique_ptr<wchar_t, LocalFreer> message(raw);
    if (length == 0 || !message) {
        return OsError{code, "Unknown error"};
    }
    // The view relies on length and must be converted before message frees the buffer on return.
    return OsError{code, win32::to_utf8(trim_line_break(std::wstring_view(message.get(), length)))};
}

OsError last_error() {
    // Call this straight after the failing call, since another system call in between may
    // overwrite the thread's error code.
    return os_error(static_cast<std::int64_t>(GetLastError()));
}

} // namespace zento::platform
