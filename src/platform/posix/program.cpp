// POSIX side: the running executable from /proc, the current directory.
#include "platform/program.h"

#include "platform/detail/posix/links.h"

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace zento::platform {

std::expected<std::filesystem::path, OsError> current_exe_path() {
    auto target = posix::read_link("/proc/self/exe");
    if (!target) {
        return std::unexpected(std::move(target.error()));
    }
    return std::filesystem::path(std::move(*target));
}

std::expected<std::filesystem::path, OsError> current_directory() {
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    if (!cwd) {
        return std::unexpected(last_error());
    }
    return std::filesystem::path(cwd.get());
}

} // namespace zento::platform
