// POSIX side: environment variables, bytes that are taken as UTF-8.
#include "platform/environment.h"

#include <cstdlib>
#include <string>

namespace zento::platform {

std::optional<SecretText> secret_environment_variable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    SecretText secret;
    if (!secret.append(value)) {
        return std::nullopt;
    }
    return secret;
}

} // namespace zento::platform
