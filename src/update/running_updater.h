#pragma once
// The running updater's own executable when a package replaces it or the manifest lists it: a running
// executable cannot be written (Windows: sharing violation, Linux: ETXTBSY) nor, on Windows, removed, but it
// can be renamed. A package's new copy is written whole under another name beside it and then renamed over
// it (Linux), or renamed into its place once it has been moved aside (Windows). A listed one is moved aside.
// A copy moved aside is removed as soon as the system allows: at once on Linux, where the running program
// keeps its inode; on Windows, which refuses to remove or mark for deletion a file mapped as a running image,
// by the next run.

#include "platform/error.h"
#include "platform/files.h"

#include <expected>
#include <filesystem>

namespace zento {

// Whether the file name in directory (a file, not a directory) is the running updater's executable or a copy
// of it that a run moved aside, the directories compared by platform::same_file.
bool holds_running_updater(const platform::Directory& directory, const std::filesystem::path& name);

// Renames the file name in directory to the first free name "{updater's file name}.{n}.old" (n = 1 to 8)
// there, never replacing a file, then removes that copy if the system lets it.
std::expected<void, platform::OsError> move_running_updater_aside(const platform::Directory& directory,
                                                                  const std::filesystem::path& name);

// The name beside name under which a new copy of the running updater is written before it takes name: one
// that no package entry gives a file, so that it never replaces a file of the package (entry names split
// levels at "\"; under Windows rules a name that ends in a dot is refused).
std::filesystem::path new_copy_name(const std::filesystem::path& name);

// Renames new_copy_name(name), written whole, to name in directory in one step, so that name holds the old
// updater or the new one throughout; where the system does not replace the running executable, that one is
// moved aside first (move_running_updater_aside) and name is free for the instant between.
std::expected<void, platform::OsError> move_new_copy_into_place(const platform::Directory& directory,
                                                                const std::filesystem::path& name);

// Removes the copies that earlier runs moved aside in install_dir, and a new copy that a run ended before it
// was moved into place, when the updater lies there, as far as the system lets it now.
void remove_moved_aside_copies(const std::filesystem::path& install_dir);

} // namespace zento
