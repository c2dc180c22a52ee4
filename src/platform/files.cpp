// The part of files.h that is the same on every system: Directory's walk, one level at a time, over the
// levels that each system's side opens and closes (detail/directory_levels.h, */directory_levels.cpp).
#include "platform/files.h"

#include "platform/detail/directory_levels.h"
#include "platform/detail/native_path.h"

namespace zento::platform {

std::expected<Directory, OsError> Directory::open(const std::filesystem::path& base) {
    if (holds_nul(base)) {
        return std::unexpected(invalid_path_error());
    }
    auto handle = open_base_level(base);
    if (!handle) {
        return std::unexpected(std::move(handle.error()));
    }
    return Directory(base, Level{{}, *handle, false});
}

std::expected<std::optional<Directory>, OsError> Directory::open_below(const std::filesystem::path& base,
                                                                       const std::filesystem::path& relative,
                                                                       bool create_missing) {
    auto directory = open(base);
    if (!directory) {
        return std::unexpected(std::move(directory.error()));
    }
    auto moved = directory->move_to(relative, create_missing);
    if (!moved) {
        return std::unexpected(std::move(moved.error()));
    }
    if (!*moved) {
        return std::optional<Directory>();
    }
    return std::move(*directory);
}

std::expected<bool, OsError> Directory::move_to(const std::filesystem::path& relative, bool create_missing) {
    if (!is_plain_relative(relative)) {
        return std::unexpected(invalid_path_error());
    }
    std::size_t depth = 0; // levels of relative passed, each held at levels_[depth] once passed
    for (const std::filesystem::path& name : relative) {
        if (name.empty()) {
            continue; // a closing separator
        }
        ++depth;
        if (depth < levels_.size() && levels_[depth].name == name) {
            continue;
        }
        close_below(depth);
        auto level = open_level(levels_.back(), path_ / name, name, create_missing);
        if (!level) {
            return std::unexpected(std::move(level.error()));
        }
        if (!*level) {
            return false;
        }
        path_ /= name;
        levels_.push_back(std::move(**level));
    }
    close_below(depth + 1);
    return true;
}

// Keeps the first kept levels (the base being the first), closing the deeper ones.
void Directory::close_below(std::size_t kept) {
    while (levels_.size() > kept) {
        close_level(levels_.back().handle);
        levels_.pop_back();
        path_ = path_.parent_path();
    }
}

Directory::~Directory() {
    close_below(0);
}

} // namespace zento::platform
