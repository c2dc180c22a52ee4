// Win32 side: error texts, paths, the running executable, threads.
#include "platform/platform.h"
#include "platform/win32/handle.h"
#include "platform/win32/long_path.h"
#include "platform/win32/system_path.h"
#include "platform/win32/utf16.h"

#include <memory>

namespace zento::platform {

using win32::last_error;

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
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    std::unique_ptr<wchar_t, LocalFreer> message(raw);
    if (length == 0 || !message) {
        return OsError{code, "Unknown error"};
    }
    return OsError{code, win32::to_utf8(trim_line_break(std::wstring_view(message.get(), length)))};
}

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(win32::to_utf16(text));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    return win32::to_utf8(path.native());
}

// GetModuleFileNameW truncates silently to the buffer; a full buffer means: try a larger one. A program
// started through an extended-length path gets that form back; the texts show it without the prefix.
std::expected<std::filesystem::path, OsError> current_exe_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::unexpected(last_error());
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(win32::without_extended_prefix(buffer));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::expected<std::filesystem::path, OsError> current_directory() {
    for (;;) {
        const DWORD needed = GetCurrentDirectoryW(0, nullptr);
        if (needed == 0) {
            return std::unexpected(last_error());
        }
        std::wstring buffer(needed, L'\0');
        const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
        if (length == 0) {
            return std::unexpected(last_error());
        }
        if (length < needed) { // another thread may have changed it in between; then ask again
            buffer.resize(length);
            return std::filesystem::path(std::move(buffer));
        }
    }
}

namespace win32 {
std::wstring system_path(const std::filesystem::path& path) {
    if (path.is_absolute()) {
        return extended_length_path(path.native(), {});
    }
    const auto current = current_directory();
    return extended_length_path(path.native(), current ? current->native() : std::wstring());
}
} // namespace win32

namespace {
DWORD WINAPI run_thread_body(void* raw) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (*body)();
    return 0;
}
} // namespace

std::expected<void, OsError> spawn_detached_thread(std::size_t stack_size, std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    const win32::Handle thread(CreateThread(nullptr, stack_size, &run_thread_body, owned.get(),
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread.valid()) {
        return std::unexpected(last_error());
    }
    static_cast<void>(owned.release()); // the thread owns it now
    return {};
}

} // namespace zento::platform
