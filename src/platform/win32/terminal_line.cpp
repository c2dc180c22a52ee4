// Win32 side: the rewritten line on the console of standard error.
#include "platform/terminal_line.h"

#include "platform/detail/win32/console_line.h"

#include <windows.h>

namespace zento::platform {

namespace win32 {
DWORD line_output_mode(DWORD mode) {
    return mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
}
} // namespace win32

// The console's mode before, put back when the line turned virtual terminal processing on.
struct TerminalLine::State {
    HANDLE console = nullptr;
    DWORD saved_mode = 0;
    bool restore = false;
};

TerminalLine::TerminalLine(LineRewrite rewrite, std::unique_ptr<State> state)
    : rewrite_(rewrite), state_(std::move(state)) {}
TerminalLine::TerminalLine(TerminalLine&&) noexcept = default;

TerminalLine::~TerminalLine() {
    if (state_ && state_->restore) {
        SetConsoleMode(state_->console, state_->saved_mode);
    }
}

std::optional<TerminalLine> TerminalLine::open() {
    auto state = std::make_unique<State>();
    state->console = GetStdHandle(STD_ERROR_HANDLE);
    if (state->console == nullptr || state->console == INVALID_HANDLE_VALUE ||
        !GetConsoleMode(state->console, &state->saved_mode)) {
        return std::nullopt; // a pipe, a file or nothing: GetConsoleMode answers only for a console
    }
    LineRewrite rewrite = LineRewrite::Sequences;
    if ((state->saved_mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
        state->restore = SetConsoleMode(state->console, win32::line_output_mode(state->saved_mode)) != 0;
        rewrite = state->restore ? LineRewrite::Sequences : LineRewrite::CarriageReturn;
    }
    return TerminalLine(rewrite, std::move(state));
}

std::size_t TerminalLine::columns() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(state_->console, &info)) {
        return 0;
    }
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

void TerminalLine::write(std::string_view bytes) const {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(state_->console, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written == 0) {
            return;
        }
        bytes.remove_prefix(written);
    }
}

} // namespace zento::platform
