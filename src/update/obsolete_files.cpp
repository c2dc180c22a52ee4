#include "update/obsolete_files.h"

namespace zento {
void remove_obsolete_files(const StatusSender&, const UpdateManifest&, const std::filesystem::path&) {}
} // namespace zento
