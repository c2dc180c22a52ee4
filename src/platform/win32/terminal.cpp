// Win32 side: a secret line from the console (CONIN$), echo off while it is typed.
#include "platform/terminal.h"

#include "platform/detail/win32/console_input.h"
#include "platform/detail/win32/handle.h"
#include "platform/error.h"
#include "platform/win32/utf16.h"

#include <array>
#include <windows.h>

namespace zento::platform {

namespace win32 {
DWORD secret_input_mode(DWORD mode) {
    return (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
}
} // namespace win32

namespace {

// The console whose echo is off, and its mode before, for the control handler: Ctrl+C or closing the
// console ends the process without the destructor below.
HANDLE restore_console = nullptr;
DWORD restore_mode = 0;

BOOL WINAPI restore_on_control(DWORD) {
    if (restore_console != nullptr) {
        SetConsoleMode(restore_console, restore_mode);
    }
    return FALSE; // the next handler (the default one: the process ends) runs as well
}

// Echo off from construction to destruction.
class EchoOff {
public:
    EchoOff(HANDLE console, DWORD saved) : console_(console), saved_(saved) {
        restore_console = console;
        restore_mode = saved;
        SetConsoleCtrlHandler(restore_on_control, TRUE);
        applied_ = SetConsoleMode(console, win32::secret_input_mode(saved)) != 0;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    ~EchoOff() {
        SetConsoleMode(console_, saved_);
        SetConsoleCtrlHandler(restore_on_control, FALSE);
        restore_console = nullptr;
    }
    bool applied() const { return applied_; }

private:
    HANDLE console_;
    DWORD saved_;
    bool applied_ = false;
};

win32::Handle open_console(const wchar_t* name) {
    return win32::Handle(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
}

bool write_console(HANDLE output, std::wstring_view text) {
    DWORD written = 0;
    return WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
}

// UTF-16 units up to the line end (CR LF, or LF), in a buffer wiped when dropped.
class WideLine {
public:
    WideLine() = default;
    WideLine(const WideLine&) = delete;
    WideLine& operator=(const WideLine&) = delete;
    ~WideLine() { wipe(units_.data(), sizeof(units_)); }

    std::expected<std::wstring_view, std::string> read(HANDLE input) {
        for (;;) {
            std::array<wchar_t, 64> chunk{};
            DWORD got = 0;
            if (!ReadConsoleW(input, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
                return std::unexpected("cannot read the console: " + describe(last_error()));
            }
            if (got == 0) {
                return std::unexpected(std::string("the console input ended before the line did"));
            }
            for (DWORD i = 0; i < got; ++i) {
                const wchar_t unit = chunk[i];
                if (unit == L'\n') {
                    wipe(chunk.data(), sizeof(chunk));
                    return line();
                }
                if (size_ < units_.size()) {
                    units_[size_] = unit;
                }
                ++size_; // past the buffer: too long, counted to the line end
            }
            wipe(chunk.data(), sizeof(chunk));
        }
    }

private:
    std::expected<std::wstring_view, std::string> line() const {
        if (size_ > units_.size()) {
            return std::unexpected("the line is longer than " + std::to_string(units_.size()) +
                                   " characters");
        }
        std::wstring_view text(units_.data(), size_);
        if (text.ends_with(L'\r')) {
            text.remove_suffix(1);
        }
        return text;
    }
    std::array<wchar_t, SecretText::CAPACITY> units_{};
    std::size_t size_ = 0;
};

} // namespace

std::expected<SecretText, std::string> read_secret_line(std::string_view prompt) {
    const win32::Handle input = open_console(L"CONIN$");
    const win32::Handle output = open_console(L"CONOUT$");
    DWORD saved = 0;
    if (!input.valid() || !output.valid() || !GetConsoleMode(input.get(), &saved)) {
        return std::unexpected("there is no console to read from (CONIN$: " + describe(last_error()) + ")");
    }
    WideLine wide;
    std::expected<std::wstring_view, std::string> read = std::unexpected(std::string());
    {
        const EchoOff quiet(input.get(), saved); // before the prompt: nothing typed after it is echoed
        if (!quiet.applied()) {
            return std::unexpected("cannot turn the console's echo off: " + describe(last_error()));
        }
        if (!write_console(output.get(), win32::to_utf16(prompt))) {
            return std::unexpected("cannot write to the console: " + describe(last_error()));
        }
        read = wide.read(input.get());
    }
    write_console(output.get(), L"\r\n"); // the line end typed was not echoed either
    if (!read) {
        return std::unexpected(read.error());
    }
    SecretText line;
    if (!win32::append_secret_utf8(*read, line)) {
        return std::unexpected("the line is longer than " + std::to_string(SecretText::CAPACITY) + " bytes");
    }
    return line;
}

} // namespace zento::platform
