// Win32 side: environment variables read as UTF-16.
#include "platform/environment.h"

#include "platform/win32/utf16.h"

#include <string>
#include <windows.h>

namespace zento::platform {

std::optional<SecretText> secret_environment_variable(std::string_view name) {
    const std::wstring wide_name = win32::to_utf16(name);
    // At most CAPACITY UTF-16 units give at least as many UTF-8 bytes: a longer value does not fit anyway.
    std::wstring value(SecretText::CAPACITY + 1, L'\0');
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    std::optional<SecretText> secret;
    if (length != 0 && length < value.size()) {
        secret.emplace();
        if (!win32::append_secret_utf8(std::wstring_view(value.data(), length), *secret)) {
            secret.reset();
        }
    }
    wipe(value.data(), value.size() * sizeof(wchar_t));
    return secret;
}

} // namespace zento::platform
