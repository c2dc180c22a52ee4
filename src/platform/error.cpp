/*
 * Formats a system error as text; an empty message still leaves the code.
 */
#include "platform/error.h"

namespace zento::platform {

std::string describe(const OsError& error) {
    return error.message + " (os error " + std::to_string(error.code) + ")";
}

} // namespace zento::platform
