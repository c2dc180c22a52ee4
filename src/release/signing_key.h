#pragma once
// The secret key that signs a package, opened before any packing starts.

#include "release/password.h"
#include "signature/secret_key.h"

#include <expected>
#include <filesystem>
#include <string>

namespace zento::release {

// The secret key in the file at path, opened with the password from options when it is encrypted (an
// unencrypted key asks for none). A missing file, a damaged one, a missing or wrong password each fail with
// a text that names the file.
std::expected<minisign::SecretKey, std::string> load_signing_key(const std::filesystem::path& path,
                                                                 const PasswordOptions& options);

} // namespace zento::release
