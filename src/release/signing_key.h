#pragma once
// The secret key that signs a package, opened before any packing starts.

#include "release/password.h"
#include "signature/secret_key.h"

#include <expected>
#include <filesystem>

namespace zento::release {

// The longest secret key file read; minisign's are about 300 bytes.
inline constexpr std::size_t KEY_FILE_LIMIT = 16 * 1024;

enum class SigningKeyError {
    Unreadable, // the key file cannot be read
    TooLong,    // it is longer than KEY_FILE_LIMIT bytes
    Key,        // the file is no key, or the key does not open (key: why)
    Password,   // the password for an encrypted key is not there (password: why)
};

struct SigningKeyFailure {
    SigningKeyError kind = SigningKeyError::Unreadable;
    std::filesystem::path path{}; // the key file
    minisign::SecretKeyFailure key{};
    PasswordFailure password{};
    bool operator==(const SigningKeyFailure&) const = default;
};

// The secret key in the file at path, opened with the password from options when it is encrypted (an
// unencrypted key asks for none).
std::expected<minisign::SecretKey, SigningKeyFailure> load_signing_key(const std::filesystem::path& path,
                                                                       const PasswordOptions& options);

} // namespace zento::release
