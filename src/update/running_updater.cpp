#include "update/running_updater.h"

#include <optional>
#include <string>

namespace zento {

namespace {
// How many names a copy moved aside may take; one is free unless earlier copies could not be removed.
constexpr int MOVED_ASIDE_NAMES = 8;

std::filesystem::path moved_aside_name(const std::filesystem::path& file_name, int n) {
    std::filesystem::path name = file_name;
    name += "." + std::to_string(n) + ".old";
    return name;
}

std::optional<std::filesystem::path> running_updater() {
    auto exe = platform::current_exe_path();
    if (!exe || !exe->has_filename()) {
        return std::nullopt;
    }
    return exe->lexically_normal();
}

bool is_moved_aside_copy(const std::filesystem::path& path, const std::filesystem::path& exe) {
    if (!platform::same_path_name(path.parent_path(), exe.parent_path())) {
        return false;
    }
    for (int n = 1; n <= MOVED_ASIDE_NAMES; ++n) {
        if (platform::same_path_name(path.filename(), moved_aside_name(exe.filename(), n))) {
            return true;
        }
    }
    return false;
}
} // namespace

bool holds_running_updater(const std::filesystem::path& path) {
    const auto exe = running_updater();
    if (!exe) {
        return false;
    }
    const std::filesystem::path normal = path.lexically_normal();
    return platform::same_path_name(normal, *exe) || is_moved_aside_copy(normal, *exe);
}

// The names follow the running updater's own file name, also for a copy moved aside before, so that the next
// run finds them; path's own name is passed over.
std::expected<void, platform::OsError> move_running_updater_aside(const std::filesystem::path& path) {
    const auto exe = running_updater();
    const std::filesystem::path exe_name = exe ? exe->filename() : path.filename();
    std::expected<void, platform::OsError> moved;
    for (int n = 1; n <= MOVED_ASIDE_NAMES; ++n) {
        const std::filesystem::path aside = path.parent_path() / moved_aside_name(exe_name, n);
        if (platform::same_path_name(aside.filename(), path.filename())) {
            continue;
        }
        moved = platform::rename_no_replace(path, aside);
        if (moved) {
            static_cast<void>(platform::remove_file(aside));
            return moved;
        }
    }
    return moved;
}

void remove_moved_aside_copies(const std::filesystem::path& install_dir) {
    const auto exe = running_updater();
    if (!exe || !platform::same_path_name(exe->parent_path(), install_dir.lexically_normal())) {
        return;
    }
    for (int n = 1; n <= MOVED_ASIDE_NAMES; ++n) {
        static_cast<void>(platform::remove_file(install_dir / moved_aside_name(exe->filename(), n)));
    }
}

} // namespace zento
