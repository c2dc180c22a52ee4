// POSIX side: a secret line from the controlling terminal, echo off while it is typed.
#include "platform/terminal.h"

#include "platform/error.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace zento::platform {

namespace {

constexpr const char* TERMINAL = "/dev/tty";

// The signals that end the process by default while it waits for the line; their handler puts echo back
// first. Held by the one reader at a time that has echo off.
constexpr std::array ENDING_SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
volatile std::sig_atomic_t restore_fd = -1;
struct termios restore_settings {};

extern "C" void restore_and_end(int signal) {
    if (restore_fd >= 0) {
        tcsetattr(restore_fd, TCSAFLUSH, &restore_settings);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Echo off from construction to destruction, also when one of ENDING_SIGNALS ends the process meanwhile.
class EchoOff {
public:
    EchoOff(int fd, const struct termios& saved) : fd_(fd), saved_(saved) {
        restore_settings = saved;
        restore_fd = fd;
        struct sigaction action {};
        action.sa_handler = restore_and_end;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i) {
            sigaction(ENDING_SIGNALS[i], &action, &previous_[i]);
        }
        struct termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
        quiet.c_lflag |= ICANON;
        applied_ = tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    ~EchoOff() {
        tcsetattr(fd_, TCSAFLUSH, &saved_);
        for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i) {
            sigaction(ENDING_SIGNALS[i], &previous_[i], nullptr);
        }
        restore_fd = -1;
    }
    bool applied() const { return applied_; }

private:
    int fd_;
    struct termios saved_;
    std::array<struct sigaction, ENDING_SIGNALS.size()> previous_{};
    bool applied_ = false;
};

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The line up to its LF (without it, nor a CR before it); the rest of a line too long is read and dropped.
std::expected<SecretText, std::string> read_line(int fd) {
    SecretText line;
    bool fits = true;
    for (;;) {
        char c = 0;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::unexpected("cannot read the terminal: " + describe(last_error()));
        }
        if (got == 0) {
            return std::unexpected(std::string("the terminal input ended before the line did"));
        }
        if (c == '\n') {
            break;
        }
        fits = line.push_back(c) && fits;
        c = 0;
    }
    if (!fits) {
        return std::unexpected("the line is longer than " + std::to_string(SecretText::CAPACITY) + " bytes");
    }
    if (line.view().ends_with('\r')) {
        SecretText trimmed;
        trimmed.append(line.view().substr(0, line.size() - 1));
        return trimmed;
    }
    return line;
}

} // namespace

std::expected<SecretText, std::string> read_secret_line(std::string_view prompt) {
    const Descriptor terminal(open(TERMINAL, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (terminal.get() < 0) {
        return std::unexpected("there is no terminal to read from (" + std::string(TERMINAL) + ": " +
                               describe(last_error()) + ")");
    }
    struct termios saved {};
    if (tcgetattr(terminal.get(), &saved) != 0) {
        return std::unexpected("cannot read the terminal's settings: " + describe(last_error()));
    }
    std::expected<SecretText, std::string> line = std::unexpected(std::string());
    {
        // Echo goes off before the prompt shows: what is typed after the prompt is never echoed, nor dropped
        // by the flush that turning echo off makes of earlier input.
        const EchoOff quiet(terminal.get(), saved);
        if (!quiet.applied()) {
            return std::unexpected("cannot turn the terminal's echo off: " + describe(last_error()));
        }
        if (!write_all(terminal.get(), prompt)) {
            return std::unexpected("cannot write to the terminal: " + describe(last_error()));
        }
        line = read_line(terminal.get());
    }
    // The line end typed was not echoed either.
    write_all(terminal.get(), "\n");
    return line;
}

} // namespace zento::platform
