#pragma once
// Operating-system errors as values: the code with the system's own message for it.

#include <cstdint>
#include <string>

namespace zento::platform {

// An operating-system error code with the system's own message for it. The codes are each system's own:
// errno values on POSIX, Win32 error codes (GetLastError) on Windows, so a caller that tells cases apart
// names both.
struct OsError {
    std::int64_t code = 0;
    std::string message;
};

// "{message} (os error {code})".
std::string describe(const OsError& error);

// The system's message for a code of its own error numbering. POSIX: strerror_r, in English (the program
// never sets a locale). Windows: FormatMessageW in the user's language, its closing line break dropped;
// "Unknown error" for a code the system has no message for.
OsError os_error(std::int64_t code);

// The calling thread's last error (errno on POSIX, GetLastError on Windows), for the seam's own calls.
OsError last_error();

} // namespace zento::platform
