// POSIX side: a file made whole, exclusively, with the permissions asked for.
#include "platform/new_file.h"

#include "platform/detail/native_path.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zento::platform {

namespace {
// O_EXCL: a file or a link already at the path fails the open, which never follows the link.
constexpr int NEW_FILE_FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

mode_t mode_for(FileAccess access) {
    switch (access) {
    case FileAccess::Shared:
        return S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
    case FileAccess::Published:
        return S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;
    case FileAccess::OwnerOnly:
        return S_IRUSR | S_IWUSR;
    }
    return S_IRUSR | S_IWUSR;
}

std::expected<void, OsError> write_and_sync(int fd, std::span<const std::uint8_t> data, FileAccess access) {
    // The mode asked for whatever the umask: it may take bits away, and a wider one than asked must not stay.
    if (access != FileAccess::Shared && fchmod(fd, mode_for(access)) != 0) {
        return std::unexpected(last_error());
    }
    while (!data.empty()) {
        const ssize_t written = write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return std::unexpected(last_error());
        }
        data = data.subspan(static_cast<std::size_t>(written));
    }
    if (fsync(fd) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}
} // namespace

std::expected<void, NewFileError> write_new_file(const std::filesystem::path& path,
                                                 std::span<const std::uint8_t> data, FileAccess access) {
    if (holds_nul(path)) {
        return std::unexpected(NewFileError{os_error(EINVAL), false});
    }
    const int fd = open(path.c_str(), NEW_FILE_FLAGS, mode_for(access));
    if (fd < 0) {
        const int code = errno;
        return std::unexpected(NewFileError{os_error(code), code == EEXIST});
    }
    auto written = write_and_sync(fd, data, access);
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        const OsError error = written ? last_error() : written.error();
        unlink(path.c_str());
        return std::unexpected(NewFileError{error, false});
    }
    return {};
}

} // namespace zento::platform
