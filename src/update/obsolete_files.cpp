#include "update/obsolete_files.h"

#include "catalogue/catalogue.h"
#include "common/status_channel.h"
#include "common/text.h"
#include "platform/files.h"
#include "update/manifest.h"
#include "update/path_containment.h"
#include "update/running_updater.h"

#include <cstdint>
#include <string>

namespace zento {

namespace {
// The running updater is moved aside instead, its name gone as for any other removed file.
bool remove_from(const platform::Directory& directory, const std::filesystem::path& name) {
    if (holds_running_updater(directory, name)) {
        return move_running_updater_aside(directory, name).has_value();
    }
    return directory.remove_file(name).has_value();
}

// One attempt; a name that leads out of install_dir or through a link in it, a directory or any failure to
// remove is not counted.
bool remove_listed_file(const std::filesystem::path& install_dir, const std::string& name) {
    const auto relative = relative_inside(name);
    if (!relative) {
        return false;
    }
    const auto directory = platform::Directory::open_below(install_dir, relative->parent_path(), false);
    return directory && *directory && remove_from(**directory, relative->filename());
}
} // namespace

void remove_obsolete_files(const StatusSender& sender, const UpdateManifest& manifest,
                           const std::filesystem::path& install_dir) {
    send_status(sender, std::string(text::REMOVING_OLD_FILES), percent::REMOVING_OLD_FILES);
    remove_moved_aside_copies(install_dir); // not counted: no manifest lists them
    std::uint32_t count = 0;
    for (const std::string& name : manifest.files_to_delete) {
        if (remove_listed_file(install_dir, name)) {
            ++count;
        }
    }
    send_status(sender, fill_text(text::REMOVED_OLD_FILES, {std::to_string(count)}),
                percent::REMOVED_OLD_FILES);
}

} // namespace zento
