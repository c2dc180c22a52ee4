// POSIX side: a directory's levels held as descriptors, each opened relative to the one above it. Once
// opened, a level stays the directory it was, wherever it is renamed meanwhile: what is done in it goes
// through its descriptor, and no path is looked up again.
#include "platform/detail/directory_levels.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zento::platform {

namespace {
constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool is_link(int parent, const char* name) {
    struct stat info {};
    return fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}
} // namespace

std::expected<std::intptr_t, OsError> open_base_level(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), DIRECTORY_FLAGS);
    if (fd < 0) {
        return std::unexpected(last_error());
    }
    return fd;
}

// A link at name fails the open (O_NOFOLLOW), and so does an entry that is no directory (ENOTDIR): then the
// entry itself tells whether it is a link.
std::expected<std::optional<Directory::Level>, OsError> open_level(const Directory::Level& parent,
                                                                   const std::filesystem::path& /*path*/,
                                                                   const std::filesystem::path& name,
                                                                   bool create_missing) {
    const int dir = static_cast<int>(parent.handle);
    bool made = false;
    for (bool may_create = create_missing;; may_create = false) {
        const int fd = openat(dir, name.c_str(), DIRECTORY_FLAGS | O_NOFOLLOW);
        if (fd >= 0) {
            return Directory::Level{name, fd, made};
        }
        const int code = errno;
        if (code == ELOOP || (code == ENOTDIR && is_link(dir, name.c_str()))) {
            return std::nullopt;
        }
        if (code != ENOENT || !may_create) {
            return std::unexpected(os_error(code));
        }
        if (mkdirat(dir, name.c_str(), 0777) == 0) {
            made = true;
        } else if (errno != EEXIST) {
            return std::unexpected(last_error());
        }
    }
}

void close_level(std::intptr_t handle) {
    ::close(static_cast<int>(handle));
}

OsError invalid_path_error() {
    return os_error(EINVAL);
}

} // namespace zento::platform
