#pragma once
// Step 4: removing the files that the new version no longer has.

#include <filesystem>

namespace zento {

class StatusSender;
struct UpdateManifest;

void remove_obsolete_files(const StatusSender& sender, const UpdateManifest& manifest,
                           const std::filesystem::path& install_dir);

} // namespace zento
