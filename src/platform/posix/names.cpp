// POSIX side: comparing and changing file names.
#include "platform/native_path.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace zento::platform {

bool same_path_name(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.native() == b.native();
}

namespace {
bool single_levels(const std::filesystem::path& from, const std::filesystem::path& to) {
    return !holds_nul(from) && !holds_nul(to) && is_single_level(from) && is_single_level(to);
}

// For file systems without RENAME_NOREPLACE: a second link fails when the name is taken. When the old name
// cannot be removed, the new one is taken back.
std::expected<void, OsError> link_then_unlink(int dir, const char* from, const char* to) {
    if (linkat(dir, from, dir, to, 0) != 0) {
        return std::unexpected(os_error(errno));
    }
    if (unlinkat(dir, from, 0) != 0) {
        const int code = errno;
        static_cast<void>(unlinkat(dir, to, 0));
        return std::unexpected(os_error(code));
    }
    return {};
}
} // namespace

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
    return std::unexpected(os_error(errno));
}

// renameat swaps the name over to the new file atomically; the running program keeps its inode.
std::expected<void, OsError> Directory::rename_replace(const std::filesystem::path& from,
                                                       const std::filesystem::path& to) const {
    if (!single_levels(from, to)) {
        return std::unexpected(os_error(EINVAL));
    }
    const int dir = static_cast<int>(handles_.back());
    if (renameat(dir, from.c_str(), dir, to.c_str()) != 0) {
        return std::unexpected(os_error(errno));
    }
    return {};
}

} // namespace zento::platform
