// POSIX side: directories walked through descriptors, creating, writing, removing and renaming files in
// them.
#include "platform/files.h"

#include "platform/native_path.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zento::platform {

namespace {
// A descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    ~Descriptor() { reset(-1); }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// O_NONBLOCK: a FIFO at the path would otherwise hold the open until someone reads it; O_NOCTTY: a terminal
// does not become ours. O_NOFOLLOW: a link at the path fails with ELOOP instead of being written through.
constexpr int OUTPUT_FLAGS = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// What a file that is not a regular one gets: the system's own answer for a FIFO without reader or a socket.
constexpr int NOT_A_REGULAR_FILE = ENXIO;

bool is_link(int parent, const char* name) {
    struct stat info {};
    return fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// The level name below parent, never followed when it is a link (nullopt); made first when it is missing
// and create_missing.
std::expected<std::optional<Descriptor>, OsError> open_level(int parent, const char* name,
                                                             bool create_missing) {
    for (bool may_create = create_missing;; may_create = false) {
        const int fd = openat(parent, name, DIRECTORY_FLAGS | O_NOFOLLOW);
        if (fd >= 0) {
            return Descriptor(fd);
        }
        const int code = errno;
        if (code == ELOOP || (code == ENOTDIR && is_link(parent, name))) {
            return std::nullopt;
        }
        if (code != ENOENT || !may_create) {
            return std::unexpected(os_error(code));
        }
        if (mkdirat(parent, name, 0777) != 0 && errno != EEXIST) {
            return std::unexpected(last_error());
        }
    }
}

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

std::expected<void, OsError> OutputFile::flush_to_device() {
    if (fsync(static_cast<int>(handle_)) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

// Only the deepest level is held: a descriptor keeps naming its directory whatever happens to the levels
// above it.
std::expected<std::optional<Directory>, OsError> Directory::open_below(const std::filesystem::path& base,
                                                                       const std::filesystem::path& relative,
                                                                       bool create_missing) {
    if (holds_nul(base) || !is_plain_relative(relative)) {
        return std::unexpected(os_error(EINVAL));
    }
    Descriptor current(::open(base.c_str(), DIRECTORY_FLAGS));
    if (current.get() < 0) {
        return std::unexpected(last_error());
    }
    for (const std::filesystem::path& level : relative) {
        if (level.empty()) {
            continue; // a closing separator
        }
        auto next = open_level(current.get(), level.c_str(), create_missing);
        if (!next) {
            return std::unexpected(std::move(next.error()));
        }
        if (!*next) {
            return std::optional<Directory>();
        }
        current = std::move(**next);
    }
    Directory directory(base / relative);
    directory.handles_.push_back(current.release());
    return directory;
}

Directory::~Directory() {
    for (const std::intptr_t handle : handles_) {
        ::close(static_cast<int>(handle));
    }
}

// A running executable cannot be opened for writing (ETXTBSY) until it exits: that is the locked case.
std::expected<OutputFile, CreateFileError> Directory::create_file_once(const std::filesystem::path& name,
                                                                       bool executable) const {
    if (holds_nul(name) || !is_single_level(name)) {
        return std::unexpected(CreateFileError{os_error(EINVAL), false});
    }
    const int fd = open_output(static_cast<int>(handles_.back()), name.c_str(), executable ? 0777 : 0666);
    if (fd < 0) {
        const int code = errno;
        return std::unexpected(CreateFileError{os_error(code), code == ETXTBSY});
    }
    OutputFile file(fd);
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return std::unexpected(CreateFileError{last_error(), false});
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(CreateFileError{os_error(NOT_A_REGULAR_FILE), false});
    }
    if (executable) {
        if (auto made = make_executable(fd, info.st_mode); !made) {
            return std::unexpected(CreateFileError{made.error(), false});
        }
    }
    return file;
}

// unlinkat without AT_REMOVEDIR never removes a directory and removes a link itself; a file's own mode bits
// do not keep it from being removed.
std::expected<void, OsError> Directory::remove_file(const std::filesystem::path& name) const {
    if (holds_nul(name) || !is_single_level(name)) {
        return std::unexpected(os_error(EINVAL));
    }
    if (unlinkat(static_cast<int>(handles_.back()), name.c_str(), 0) != 0) {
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
    const int dir = static_cast<int>(handles_.back());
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
    const int dir = static_cast<int>(handles_.back());
    if (renameat(dir, from.c_str(), dir, to.c_str()) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

} // namespace zento::platform
