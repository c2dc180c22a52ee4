/*
 * Opens the signing key in steps that stop at the first failure: guarded memory is reserved, the
 * file is read into it and parsed, a password is fetched if needed, and the key is opened. Each
 * failure carries the key file's path, with the reason of the step where it has one.
 */
#include "release/signing_key.h"

#include "common/guarded_bytes.h"
#include "common/secret_text.h"
#include "platform/files.h"

#include <string_view>

namespace zento::release {

std::expected<minisign::SecretKey, SigningKeyFailure> load_signing_key(const std::filesystem::path& path,
                                                                       const PasswordOptions& options) {
    // Read straight into guarded memory, a byte beyond the limit telling a longer file.
    GuardedBytes bytes(KEY_FILE_LIMIT + 1);
    if (bytes.empty()) {
        return std::unexpected(
            SigningKeyFailure{SigningKeyError::Key, path, {minisign::SecretKeyError::NoGuardedMemory}});
    }
    const auto size = platform::read_file_start(path, bytes.bytes());
    if (!size) {
        return std::unexpected(SigningKeyFailure{SigningKeyError::Unreadable, path});
    }
    // The buffer holds 16385 bytes, so a file of 16384 passes and a count of 16385 shows a longer
    // one.
    if (*size > KEY_FILE_LIMIT) {
        return std::unexpected(SigningKeyFailure{.kind = SigningKeyError::TooLong, .path = path});
    }
    auto file = minisign::parse_secret_key_file(bytes.text(*size));
    if (!file) {
        return std::unexpected(SigningKeyFailure{SigningKeyError::Key, path, file.error()});
    }
    std::optional<SecretText> password;
    // Asked only once the file has parsed, so a file that is no key costs no password prompt.
    if (file->encrypted()) {
        auto read = read_password(options, Confirm::Once);
        if (!read) {
            return std::unexpected(SigningKeyFailure{
                .kind = SigningKeyError::Password, .path = path, .password = std::move(read.error())});
        }
        password = std::move(*read);
    }
    auto key = file->open(password ? password->view() : std::string_view());
    if (!key) {
        return std::unexpected(SigningKeyFailure{SigningKeyError::Key, path, key.error()});
    }
    return std::move(*key);
}

} // namespace zento::release
