#pragma once
// The running updater's own executable when a package replaces it or the manifest lists it: a running
// executable cannot be written (Windows: sharing violation, Linux: ETXTBSY) nor, on Windows, removed, but it
// can be renamed. So it is moved aside in its directory, and the copy moved aside is removed as soon as the
// system allows: at once on Linux, where the running program keeps its inode; on Windows, which refuses to
// remove or mark for deletion a file mapped as a running image, by the next run.

#include "platform/error.h"
#include "platform/files.h"

#include <expected>
#include <filesystem>

namespace zento {

// Whether the file name in directory (a file, not a directory) is the running updater's executable or a copy
// of it that a run moved aside, the paths compared by platform::same_path_name.
bool holds_running_updater(const platform::Directory& directory, const std::filesystem::path& name);

// Renames the file name in directory to the first free name "{updater's file name}.{n}.old" (n = 1 to 8)
// there, never replacing a file, then removes that copy if the system lets it.
std::expected<void, platform::OsError> move_running_updater_aside(const platform::Directory& directory,
                                                                  const std::filesystem::path& name);

// Removes the copies that earlier runs moved aside in install_dir, when the updater lies there, as far as the
// system lets it now.
void remove_moved_aside_copies(const std::filesystem::path& install_dir);

} // namespace zento
