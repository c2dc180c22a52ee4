// POSIX side: the rewritten line on standard error.
#include "platform/terminal_line.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zento::platform {

struct TerminalLine::State {};

TerminalLine::TerminalLine(LineRewrite rewrite, std::unique_ptr<State> state)
    : rewrite_(rewrite), state_(std::move(state)) {}
TerminalLine::TerminalLine(TerminalLine&&) noexcept = default;
TerminalLine::~TerminalLine() = default;

std::optional<TerminalLine> TerminalLine::open() {
    if (isatty(STDERR_FILENO) == 0) {
        return std::nullopt;
    }
    const char* term = std::getenv("TERM");
    const bool dumb = term != nullptr && std::string_view(term) == "dumb";
    return TerminalLine(dumb ? LineRewrite::CarriageReturn : LineRewrite::Sequences, nullptr);
}

std::size_t TerminalLine::columns() const {
    struct winsize size {};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void TerminalLine::write(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace zento::platform
