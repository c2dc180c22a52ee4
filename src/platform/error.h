#pragma once
// Operating-system errors as values: the code with the system's own message for it.

#include <cstdint>
#include <string>

namespace zento::platform {

// An operating-system error code with the system's own message for it.
struct OsError {
    std::int64_t code = 0;
    std::string message;
};

// "{message} (os error {code})".
std::string describe(const OsError& error);

// The system's message for a code of its own error numbering (errno here, GetLastError on Windows).
OsError os_error(std::int64_t code);

// The calling thread's last error (errno here, GetLastError on Windows), for the seam's own calls.
OsError last_error();

} // namespace zento::platform
