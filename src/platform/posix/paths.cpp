// POSIX side: paths are bytes, UTF-8 here, and compared as they are; a file is its device and inode.
#include "platform/paths.h"

#include "platform/native_path.h"

#include <cstring>
#include <sys/stat.h>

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

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
    struct stat info {};
    if (holds_nul(path) || stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    FileIdentity identity{static_cast<std::uint64_t>(info.st_dev), {}};
    static_assert(sizeof info.st_ino <= sizeof identity.file);
    std::memcpy(identity.file.data(), &info.st_ino, sizeof info.st_ino);
    return identity;
}

} // namespace zento::platform
