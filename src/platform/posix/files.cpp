// POSIX side: what is at a path, and the files of a directory created, written, removed and renamed through
// its descriptor (the *at calls), never through its path.
#include "platform/files.h"

#include "platform/detail/native_path.h"
#include "platform/detail/posix/input.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zento::platform {

namespace {
// O_NONBLOCK: a FIFO at the path would otherwise hold the open until someone reads it; O_NOCTTY: a terminal
// does not become ours. O_NOFOLLOW: a link at the path fails with ELOOP instead of being written through.
constexpr int OUTPUT_FLAGS = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// O_NOFOLLOW: a link at the name fails with ELOOP; O_NONBLOCK: a FIFO does not wait for a writer.
constexpr int SMALL_INPUT_FLAGS = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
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

// A descriptor of this file's own, closed when it goes.
struct ClosedAtEnd {
    explicit ClosedAtEnd(int descriptor) : fd(descriptor) {}
    int fd;
    ClosedAtEnd(const ClosedAtEnd&) = delete;
    ClosedAtEnd& operator=(const ClosedAtEnd&) = delete;
    ~ClosedAtEnd() { ::close(fd); }
};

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

std::expected<void, OsError> OutputFile::seek(std::uint64_t offset) {
    if (lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) {
        return std::unexpected(last_error());
    }
    return {};
}

std::expected<void, OsError> OutputFile::set_size(std::uint64_t size) {
    if (ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

std::expected<FileIdentity, OsError> OutputFile::identity() const {
    struct stat info {};
    if (fstat(static_cast<int>(handle_), &info) != 0) {
        return std::unexpected(last_error());
    }
    return identity_of(info);
}

namespace {
Directory::EntryType entry_type_of(mode_t mode) {
    using enum Directory::EntryType;
    return S_ISREG(mode) ? File : S_ISDIR(mode) ? Folder : S_ISLNK(mode) ? Link : Other;
}

struct DirClose {
    void operator()(DIR* dir) const { closedir(dir); }
};
} // namespace

std::expected<Directory::EntryType, OsError> Directory::entry_type(const std::filesystem::path& name) const {
    if (holds_nul(name) || !is_single_level(name)) {
        return std::unexpected(os_error(EINVAL));
    }
    struct stat info {};
    if (fstatat(static_cast<int>(levels_.back().handle), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return EntryType::Missing;
        }
        return std::unexpected(last_error());
    }
    return entry_type_of(info.st_mode);
}

// A descriptor of its own for the listing, so that its position is not the level's; an entry gone between
// the listing and its look is left out.
std::expected<std::vector<Directory::ListedEntry>, OsError> Directory::list() const {
    const int dir = static_cast<int>(levels_.back().handle);
    const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(last_error());
    }
    const std::unique_ptr<DIR, DirClose> stream(fdopendir(fd));
    if (!stream) {
        const OsError error = last_error();
        ::close(fd);
        return std::unexpected(error);
    }
    std::vector<ListedEntry> entries;
    for (;;) {
        errno = 0;
        const dirent* item = readdir(stream.get());
        if (item == nullptr) {
            if (errno != 0) {
                return std::unexpected(last_error());
            }
            return entries;
        }
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat info {};
        if (fstatat(dir, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            return std::unexpected(last_error());
        }
        ListedEntry entry{.name = std::filesystem::path(name), .type = entry_type_of(info.st_mode)};
        if (entry.type == EntryType::File) {
            entry.identity = identity_of(info);
            entry.size = static_cast<std::uint64_t>(info.st_size);
            entry.executable = (info.st_mode & 0111) != 0;
        }
        entries.push_back(std::move(entry));
    }
}

std::expected<OutputFile, OsError> Directory::create_new_file(const std::filesystem::path& name) const {
    if (holds_nul(name) || !is_single_level(name)) {
        return std::unexpected(os_error(EINVAL));
    }
    const int fd = openat(static_cast<int>(levels_.back().handle), name.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        return std::unexpected(last_error());
    }
    return OutputFile(fd);
}

std::expected<InputFile, OpenInputError> Directory::open_input(const std::filesystem::path& name) const {
    if (holds_nul(name) || !is_single_level(name)) {
        return std::unexpected(OpenInputError{os_error(EINVAL)});
    }
    return open_input_at(static_cast<int>(levels_.back().handle), name.c_str());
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

std::expected<void, OsError> Directory::add_execute_bits(const std::filesystem::path& name) const {
    if (holds_nul(name) || !is_single_level(name)) {
        return std::unexpected(os_error(EINVAL));
    }
    const int fd = openat(static_cast<int>(levels_.back().handle), name.c_str(), SMALL_INPUT_FLAGS);
    if (fd < 0) {
        return std::unexpected(last_error());
    }
    const ClosedAtEnd closer{fd};
    return check_output(fd, false, true);
}

std::expected<OutputFile, CreateFileError>
Directory::create_replacement(const std::filesystem::path& name, const std::filesystem::path& replaced,
                              bool executable) const {
    auto file = create_file_once(name, executable);
    if (!file || holds_nul(replaced) || !is_single_level(replaced)) {
        return file;
    }
    struct stat info {};
    if (fstatat(static_cast<int>(levels_.back().handle), replaced.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
        return file;
    }
    const mode_t kept = info.st_mode & 0777;
    const mode_t wanted = executable ? kept | ((kept & 0444) >> 2) : kept;
    if (fchmod(static_cast<int>(file->handle_), wanted) != 0) {
        return std::unexpected(CreateFileError{last_error(), false});
    }
    return file;
}

std::expected<SmallFile, OsError> Directory::read_small_file(const std::filesystem::path& name,
                                                             std::size_t limit) const {
    if (holds_nul(name) || !is_single_level(name)) {
        return std::unexpected(os_error(EINVAL));
    }
    const int fd = openat(static_cast<int>(levels_.back().handle), name.c_str(), SMALL_INPUT_FLAGS);
    if (fd < 0) {
        if (errno == ENOENT) {
            return SmallFile{SmallFile::Kind::Missing};
        }
        if (errno == ELOOP) {
            return SmallFile{SmallFile::Kind::Link};
        }
        return std::unexpected(last_error());
    }
    const ClosedAtEnd closer{fd};
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return std::unexpected(last_error());
    }
    if (!S_ISREG(info.st_mode)) {
        return SmallFile{SmallFile::Kind::NotRegular};
    }
    SmallFile file{SmallFile::Kind::Read};
    file.bytes.resize(limit + 1);
    std::size_t got = 0;
    while (got < file.bytes.size()) {
        const ssize_t count = ::read(fd, file.bytes.data() + got, file.bytes.size() - got);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return std::unexpected(last_error());
        }
        if (count == 0) {
            break;
        }
        got += static_cast<std::size_t>(count);
    }
    if (got > limit) {
        return SmallFile{SmallFile::Kind::TooLarge};
    }
    file.bytes.resize(got);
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
