// POSIX side: a file opened with O_NOFOLLOW and checked to be a regular one through its descriptor.
#include "platform/input_file.h"

#include "platform/detail/native_path.h"
#include "platform/detail/posix/input.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zento::platform {

namespace {
// O_NONBLOCK: a FIFO at the name would otherwise hold the open until someone writes it; it is refused by the
// fstat after. O_NOCTTY: a terminal does not become ours.
constexpr int INPUT_FLAGS = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
} // namespace

std::expected<InputFile, OpenInputError> open_input_at(int dir, const char* name) {
    const int fd = openat(dir, name, INPUT_FLAGS);
    if (fd < 0) {
        const int code = errno;
        return std::unexpected(OpenInputError{os_error(code), code == ELOOP});
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const OsError error = last_error();
        ::close(fd);
        return std::unexpected(OpenInputError{error});
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(OpenInputError{os_error(EINVAL), false, true});
    }
    // Reads of a regular file never wait; the flag is dropped all the same so that none answers EAGAIN.
    static_cast<void>(fcntl(fd, F_SETFL, O_RDONLY));
    return InputFile::adopt(fd, identity_of(info), static_cast<std::uint64_t>(info.st_size));
}

std::expected<InputFile, OpenInputError> InputFile::open(const std::filesystem::path& path) {
    if (holds_nul(path)) {
        return std::unexpected(OpenInputError{os_error(EINVAL)});
    }
    return open_input_at(AT_FDCWD, path.c_str());
}

std::expected<std::size_t, OsError> InputFile::read(std::span<std::uint8_t> into) {
    std::size_t total = 0;
    while (total < into.size()) {
        const ssize_t count = ::read(static_cast<int>(handle_), into.data() + total, into.size() - total);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_error());
        }
        if (count == 0) {
            break;
        }
        total += static_cast<std::size_t>(count);
    }
    return total;
}

std::expected<void, OsError> InputFile::rewind() {
    if (lseek(static_cast<int>(handle_), 0, SEEK_SET) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

void InputFile::close() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

} // namespace zento::platform
