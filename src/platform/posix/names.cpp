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
// For file systems without RENAME_NOREPLACE: a second link fails when the name is taken.
std::expected<void, OsError> link_then_unlink(const std::filesystem::path& from,
                                              const std::filesystem::path& to) {
    if (link(from.c_str(), to.c_str()) != 0 || unlink(from.c_str()) != 0) {
        return std::unexpected(os_error(errno));
    }
    return {};
}
} // namespace

// The running program keeps its inode, so its executable may be renamed (and the old name reused) while it
// runs.
std::expected<void, OsError> rename_no_replace(const std::filesystem::path& from,
                                               const std::filesystem::path& to) {
    if (holds_nul(from) || holds_nul(to)) {
        return std::unexpected(os_error(EINVAL));
    }
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno == EINVAL || errno == ENOSYS) {
        return link_then_unlink(from, to);
    }
    return std::unexpected(os_error(errno));
}

} // namespace zento::platform
