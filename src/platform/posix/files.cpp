// POSIX side: removing, creating and writing files.
#include "platform/native_path.h"
#include "platform/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zento::platform {

namespace {
OsError last_error() {
    return os_error(errno);
}
} // namespace

// unlink never removes a directory, and a file's own mode bits do not keep it from being removed.
std::expected<void, OsError> remove_file(const std::filesystem::path& path) {
    if (holds_nul(path)) {
        return std::unexpected(os_error(EINVAL));
    }
    if (unlink(path.c_str()) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

std::expected<void, OsError> create_directories(const std::filesystem::path& path) {
    if (holds_nul(path)) {
        return std::unexpected(os_error(EINVAL));
    }
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
        return std::unexpected(os_error(ec.value()));
    }
    return {};
}

FileKind file_kind(const std::filesystem::path& path) {
    struct stat info {};
    if (holds_nul(path) || stat(path.c_str(), &info) != 0) {
        return FileKind::Missing;
    }
    return S_ISDIR(info.st_mode) ? FileKind::Directory : FileKind::Other;
}

void OutputFile::close() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

std::expected<void, OsError> OutputFile::write(std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        const ssize_t written = ::write(static_cast<int>(handle_), data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_error());
        }
        data = data.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

namespace {
// Adds an execute bit for everyone who may read the file, as `chmod +x` would under the default umask.
std::expected<void, OsError> make_executable(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return std::unexpected(last_error());
    }
    const mode_t mode = info.st_mode & 07777;
    const mode_t wanted = mode | ((mode & 0444) >> 2);
    if (wanted != mode && fchmod(fd, wanted) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}
} // namespace

// A running executable cannot be opened for writing (ETXTBSY) until it exits: that is the locked case.
std::expected<OutputFile, CreateFileError> create_output_file_once(const std::filesystem::path& path,
                                                                   bool executable) {
    if (holds_nul(path)) {
        return std::unexpected(CreateFileError{os_error(EINVAL), false});
    }
    const mode_t mode = executable ? 0777 : 0666;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        const int code = errno;
        return std::unexpected(CreateFileError{os_error(code), code == ETXTBSY});
    }
    OutputFile file(fd);
    if (executable) {
        if (auto made = make_executable(fd); !made) {
            return std::unexpected(CreateFileError{made.error(), false});
        }
    }
    return file;
}

} // namespace zento::platform
