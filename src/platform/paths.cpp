// Paths compared the same way on every system: by name first, by identity where the names differ.
#include "platform/paths.h"

namespace zento::platform {

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (same_path_name(a, b)) {
        return true;
    }
    const auto left = file_identity(a);
    return left && left == file_identity(b);
}

} // namespace zento::platform
