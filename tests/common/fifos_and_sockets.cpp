/*
 * Makes FIFOs and listening Unix sockets, and keeps an open descriptor in a SpecialFile that
 * closes it. A move leaves -1 behind, so the descriptor is closed once.
 */
#include "common/fifos_and_sockets.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace zento::test {

namespace {
[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}
} // namespace

void make_fifo(const std::filesystem::path& path) {
    if (mkfifo(path.c_str(), 0666) != 0) {
        fail("mkfifo " + path.string());
    }
}

SpecialFile SpecialFile::fifo_reader(const std::filesystem::path& path) {
    // O_NONBLOCK lets the open succeed with no writer and keeps read_available from waiting.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fail("open " + path.string());
    }
    return SpecialFile(fd);
}

SpecialFile SpecialFile::socket_at(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An equal size is refused too, so that a zero byte of the cleared address still ends the
    // path.
    if (path.native().size() >= sizeof address.sun_path) {
        throw std::length_error("socket path too long: " + path.string());
    }
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    // Owned before the checks, so a throw from fail closes it; fail reads errno before that close
    // can change it.
    SpecialFile socket_file(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket_file.fd_ < 0 ||
        bind(socket_file.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(socket_file.fd_, 1) != 0) {
        fail("socket " + path.string());
    }
    return socket_file;
}

SpecialFile::SpecialFile(SpecialFile&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

SpecialFile::~SpecialFile() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string SpecialFile::read_available() {
    std::string data;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        // 0 means that no writer is connected, and -1 with EAGAIN that the FIFO is empty for now;
        // other errors also end the loop.
        if (got <= 0) {
            return data;
        }
        data.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace zento::test
