#pragma once
// The process's environment variables.

#include "common/secret_text.h"

#include <optional>
#include <string_view>

namespace zento::platform {

// The value of the variable name as UTF-8, kept as a secret; nullopt when the variable is not set or its
// value does not fit in a SecretText. POSIX: the value's bytes as they are, taken to be UTF-8. Windows: read
// as UTF-16 (GetEnvironmentVariableW), unpaired surrogates turned into U+FFFD, the UTF-16 copy wiped.
std::optional<SecretText> secret_environment_variable(std::string_view name);

} // namespace zento::platform
