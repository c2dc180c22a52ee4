/*
 * Turns a directory tree into a map from relative path to a description of the entry, so two
 * snapshots can be compared with ==.
 */
#include "common/tree_snapshot.h"

#include "common/temp_dir.h"

#include <algorithm>

namespace zento::test {

namespace fs = std::filesystem;

namespace {
std::string describe_entry(const fs::directory_entry& entry) {
    // Must come first: is_directory() and is_regular_file() follow links and would describe the
    // target.
    if (entry.is_symlink()) {
        return "link:" + platform::path_to_utf8(fs::read_symlink(entry.path()));
    }
    if (entry.is_directory()) {
        return "dir";
    }
    if (entry.is_regular_file()) {
        return "file:" + read_file(entry.path());
    }
    return "other";
}
} // namespace

std::map<std::string, std::string> tree_snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name = platform::path_to_utf8(entry.path().lexically_relative(root));
        // Gives Windows paths the same keys as elsewhere: "a\b" becomes "a/b".
        std::replace(name.begin(), name.end(), '\\', '/');
        entries.emplace(std::move(name), describe_entry(entry));
    }
    return entries;
}

} // namespace zento::test
