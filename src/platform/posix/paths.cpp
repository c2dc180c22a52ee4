// POSIX side: paths are bytes, UTF-8 here, and compared as they are.
#include "platform/paths.h"

namespace zento::platform {

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(text);
}

std::string path_to_utf8(const std::filesystem::path& path) {
    return path.string();
}

bool same_path_name(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.native() == b.native();
}

} // namespace zento::platform
