#pragma once
// The process's environment variables.

#include "common/secret_text.h"

#include <optional>
#include <string_view>

namespace zento::platform {

// The value of the variable name as UTF-8 (read as UTF-16 on Windows), kept as a secret; nullopt when the
// variable is not set or its value does not fit in a SecretText.
std::optional<SecretText> secret_environment_variable(std::string_view name);

} // namespace zento::platform
