/*
 * Reads the target of a symbolic link into a string, growing the buffer until the whole target
 * fits.
 */
#include "platform/detail/posix/links.h"

#include <unistd.h>

namespace zento::platform::posix {

std::expected<std::string, OsError> read_link(const std::string& path) {
    std::string buffer(4096, '\0');
    for (;;) {
        const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return std::unexpected(last_error());
        }
        // readlink cuts a long target without an error, so a full buffer may hold only a part:
        // 4096 bytes back means another try with 8192.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace zento::platform::posix
