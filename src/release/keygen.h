#pragma once
// zento-release keygen --out DIR [--unencrypted] [--password-file FILE | --password-env NAME]: a new key
// pair, DIR/release.key and DIR/release.pub.

#include "common/options.h"
#include "platform/error.h"
#include "release/password.h"
#include "signature/secret_key.h"

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace zento::release {

enum class KeygenError {
    FolderNotMade, // the folder for the keys cannot be made (error)
    Exists,        // something is at a key file's path already: it is never overwritten
    Unwritable,    // a key file cannot be written (os_error)
    Password,      // no password for the new key (password)
    Key,           // the key cannot be made or its file text not (key)
};

struct KeygenFailure {
    KeygenError kind = KeygenError::FolderNotMade;
    std::filesystem::path path{}; // the folder or the key file concerned
    std::error_code error{};
    platform::OsError os_error{};
    PasswordFailure password{};
    minisign::SecretKeyFailure key{};
};

struct KeyPair {
    std::filesystem::path secret_file{};
    std::filesystem::path public_file{};
    minisign::PublicKey public_key{};
};

// A new key pair written into folder (made if needed) as release.key, encrypted with the password from
// password unless unencrypted, and release.pub. Neither file is written when either is there already, and
// no secret key is left without its public key.
std::expected<KeyPair, KeygenFailure> write_key_pair(const std::filesystem::path& folder, bool unencrypted,
                                                     const PasswordOptions& password);

extern const options::Command KEYGEN_COMMAND;

int keygen(std::span<const std::string> arguments);

} // namespace zento::release
