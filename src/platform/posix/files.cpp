// POSIX side: what is at a path, and the files of a directory created, written, removed and renamed through
// its descriptor (the *at calls), never through its path.
#include "platform/files.h"

#include "platform/detail/native_path.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zento::platform {

namespace {
// O_NONBLOCK: a FIFO at the path would otherwise hold the open until someone reads it; O_NOCTTY: a terminal
// does not become ours. O_NOFOLLOW: a link at the path fails with ELOOP instead of being written through.
constexpr int OUTPUT_FLAGS = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// What a file that is not a regular one gets: the system's own answer for a FIFO without reader or a socket.
constexpr int NOT_A_REGULAR_FILE = ENXIO;

// Adds an execute bit for everyone who may read the file, as `chmod +x` would under the default umask.
std::expected<void, OsError> make_executable(int fd, mode_t mode) {
    mode &= 07777;
    const mode_t wanted = mode | ((mode & 0444) >> 2);
    if (wanted != mode && fchmod(fd, wanted) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

// A link at name is replaced by a new file; the second open is exclusive, so a link put back in between
// fails it instead of being followed.
int open_output(int dir, const char* name, mode_t mode) {
    const int fd = openat(dir, name, OUTPUT_FLAGS, mode);
    if (fd >= 0 || errno != ELOOP) {
        return fd;
    }
    if (unlinkat(dir, name, 0) != 0 && errno != ENOENT) {
        return -1;
    }
    return openat(dir, name, OUTPUT_FLAGS | O_EXCL, mode);
}

// What the open left unchecked: whether the file is a regular one, unless an exclusive open made it anew, and
// the execute bits.
std::expected<void, OsError> check_output(int fd, bool made_anew, bool executable) {
    if (made_anew && !executable) {
        return {};
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return std::unexpected(last_error());
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(os_error(NOT_A_REGULAR_FILE));
    }
    return executable ? make_executable(fd, info.st_mode) : std::expected<void, OsError>{};
}

// For file systems without RENAME_NOREPLACE: a second link fails when the name is taken. When the old name
// cannot be removed, the new one is taken back.
std::expected<void, OsError> link_then_unlink(int dir, const char* from, const char* to) {
    if (linkat(dir, from, dir, to, 0) != 0) {
        return std::unexpected(last_error());
    }
    if (unlinkat(dir, from, 0) != 0) {
        const int code = errno;
        static_cast<void>(unlinkat(dir, to, 0));
        return std::unexpected(os_error(code));
    }
    return {};
}
} // namespace

// O_NONBLOCK and O_NOCTTY as for output: a FIFO or a terminal at the path neither blocks nor becomes ours.
std::expected<std::size_t, OsError> read_file_start(const std::filesystem::path& path,
                                                    std::span<std::uint8_t> buffer) {
    if (holds_nul(path)) {
        return std::unexpected(os_error(EINVAL));
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(last_error());
    }
    std::size_t filled = 0;
    std::expected<std::size_t, OsError> result = 0;
    while (filled < buffer.size()) {
        const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            result = std::unexpected(last_error());
            break;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (result) {
        result = filled;
    }
    return result;
}

FileKind file_kind(const std::filesystem::path& path) {
    struct stat info {};
    if (holds_nul(path) || stat(path.c_str(), &info) != 0) {
        return FileKind::Missing;
    }
    return S_ISDIR(info.st_mode) ? FileKind::Directory : FileKind::Other;
}

bool is_link(const std::filesystem::path& path) {
    struct stat info {};
    return !holds_nul(path) && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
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

std::expected<void, OsError> OutputFile::flush_to_device() {
    if (fsync(static_cast<int>(handle_)) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

// A running executable cannot be opened for writing (ETXTBSY) until it exits: that is the locked case. In a
// level made by this directory the file is first made exclusively; a name that someone else took meanwhile
// falls back to the open over what is there.
std::expected<OutputFile, CreateFileError> Directory::create_file_once(const std::filesystem::path& name,
                                                                       bool executable) const {
    if (holds_nul(name) || !is_single_level(name)) {
        return std::unexpected(CreateFileError{os_error(EINVAL), false});
    }
    const Level& level = levels_.back();
    const int dir = static_cast<int>(level.handle);
    const mode_t mode = executable ? 0777 : 0666;
    int fd = level.made ? openat(dir, name.c_str(), OUTPUT_FLAGS | O_EXCL, mode) : -1;
    const bool made_anew = fd >= 0;
    if (!made_anew && (!level.made || errno == EEXIST)) {
        fd = open_output(dir, name.c_str(), mode);
    }
    if (fd < 0) {
        const int code = errno;
        return std::unexpected(CreateFileError{os_error(code), code == ETXTBSY});
    }
    OutputFile file(fd);
    if (auto checked = check_output(fd, made_anew, executable); !checked) {
        return std::unexpected(CreateFileError{checked.error(), false});
    }
    return file;
}

// unlinkat without AT_REMOVEDIR never removes a directory and removes a link itself; a file's own mode bits
// do not keep it from being removed.
std::expected<void, OsError> Directory::remove_file(const std::filesystem::path& name) const {
    if (holds_nul(name) || !is_single_level(name)) {
        return std::unexpected(os_error(EINVAL));
    }
    if (unlinkat(static_cast<int>(levels_.back().handle), name.c_str(), 0) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

// The running program keeps its inode, so its executable may be renamed (and the old name reused) while it
// runs.
std::expected<void, OsError> Directory::rename_no_replace(const std::filesystem::path& from,
                                                          const std::filesystem::path& to) const {
    if (!single_levels(from, to)) {
        return std::unexpected(os_error(EINVAL));
    }
    const int dir = static_cast<int>(levels_.back().handle);
    if (renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno == EINVAL || errno == ENOSYS) {
        return link_then_unlink(dir, from.c_str(), to.c_str());
    }
    return std::unexpected(last_error());
}

// renameat swaps the name over to the new file atomically; the running program keeps its inode.
std::expected<void, OsError> Directory::rename_replace(const std::filesystem::path& from,
                                                       const std::filesystem::path& to) const {
    if (!single_levels(from, to)) {
        return std::unexpected(os_error(EINVAL));
    }
    const int dir = static_cast<int>(levels_.back().handle);
    if (renameat(dir, from.c_str(), dir, to.c_str()) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

} // namespace zento::platform
