#include "update/running_updater.h"

#include "platform/paths.h"
#include "platform/program.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zento {

namespace {
// How many names a copy moved aside may take; one is free unless earlier copies could not be removed.
constexpr int MOVED_ASIDE_NAMES = 8;

// A dot at the end under Windows rules; on POSIX a backslash, which entry names take as a separator.
constexpr std::string_view NEW_COPY_SUFFIX = platform::WINDOWS_FILE_NAMES ? ".new." : "\\new";

std::filesystem::path moved_aside_name(const std::filesystem::path& file_name, int n) {
    std::filesystem::path name = file_name;
    name += "." + std::to_string(n) + ".old";
    return name;
}

// Asked once per process: every entry of a package is checked against it, and the name it had at the start
// is the one the copies moved aside are named after (Linux reports the new name once the file is moved).
const std::optional<std::filesystem::path>& running_updater() {
    static const std::optional<std::filesystem::path> exe = []() -> std::optional<std::filesystem::path> {
        auto path = platform::current_exe_path();
        if (!path || !path->has_filename()) {
            return std::nullopt;
        }
        return path->lexically_normal();
    }();
    return exe;
}

// The file names that the running updater and the copies moved aside take, made once: every file entry is
// checked against them before its whole path is.
const std::vector<std::filesystem::path>& updater_file_names() {
    static const std::vector<std::filesystem::path> names = [] {
        std::vector<std::filesystem::path> made;
        if (const auto& exe = running_updater()) {
            made.push_back(exe->filename());
            for (int n = 1; n <= MOVED_ASIDE_NAMES; ++n) {
                made.push_back(moved_aside_name(exe->filename(), n));
            }
        }
        return made;
    }();
    return names;
}

} // namespace

// The file name is compared first, against the names made once; the directory only on a match, by name or,
// where it is reached by another name (a link, a junction, another drive letter), by identity.
bool holds_running_updater(const platform::Directory& directory, const std::filesystem::path& name) {
    const auto& exe = running_updater();
    const auto& names = updater_file_names();
    return exe &&
           std::ranges::any_of(names,
                               [&](const auto& taken) { return platform::same_path_name(name, taken); }) &&
           platform::same_file(directory.path(), exe->parent_path()) &&
           platform::file_kind(directory.path() / name) == platform::FileKind::Other;
}

// The names follow the running updater's own file name, also for a copy moved aside before, so that the next
// run finds them; name itself is passed over.
std::expected<void, platform::OsError> move_running_updater_aside(const platform::Directory& directory,
                                                                  const std::filesystem::path& name) {
    const auto& exe = running_updater();
    const std::filesystem::path exe_name = exe ? exe->filename() : name;
    std::expected<void, platform::OsError> moved;
    for (int n = 1; n <= MOVED_ASIDE_NAMES; ++n) {
        const std::filesystem::path aside = moved_aside_name(exe_name, n);
        if (platform::same_path_name(directory.path() / aside, directory.path() / name)) {
            continue;
        }
        moved = directory.rename_no_replace(name, aside);
        if (moved) {
            static_cast<void>(directory.remove_file(aside));
            return moved;
        }
    }
    return moved;
}

std::filesystem::path new_copy_name(const std::filesystem::path& name) {
    std::filesystem::path copy = name;
    copy += platform::path_from_utf8(NEW_COPY_SUFFIX);
    return copy;
}

std::expected<void, platform::OsError> move_new_copy_into_place(const platform::Directory& directory,
                                                                const std::filesystem::path& name) {
    const std::filesystem::path copy = new_copy_name(name);
    if (directory.rename_replace(copy, name)) {
        return {};
    }
    if (auto moved = move_running_updater_aside(directory, name); !moved) {
        return moved;
    }
    return directory.rename_replace(copy, name);
}

void remove_moved_aside_copies(const std::filesystem::path& install_dir) {
    const auto& exe = running_updater();
    if (!exe || !platform::same_file(exe->parent_path(), install_dir)) {
        return;
    }
    const auto directory = platform::Directory::open_below(install_dir, {}, false);
    if (!directory || !*directory) {
        return;
    }
    static_cast<void>((*directory)->remove_file(new_copy_name(exe->filename())));
    for (int n = 1; n <= MOVED_ASIDE_NAMES; ++n) {
        const std::filesystem::path aside = moved_aside_name(exe->filename(), n);
        static_cast<void>((*directory)->remove_file(aside));
        static_cast<void>((*directory)->remove_file(new_copy_name(aside)));
    }
}

} // namespace zento
