// POSIX side: error texts.
#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace zento::platform {

OsError os_error(std::int64_t code) {
    char buffer[256];
    // GNU strerror_r returns the message, which may or may not live in buffer.
    const char* message = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    return OsError{code, message};
}

OsError last_error() {
    return os_error(errno);
}

} // namespace zento::platform
