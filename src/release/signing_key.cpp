#include "release/signing_key.h"

#include "common/secret_text.h"
#include "common/whole_file.h"

#include <string_view>

namespace zento::release {

std::expected<minisign::SecretKey, SigningKeyFailure> load_signing_key(const std::filesystem::path& path,
                                                                       const PasswordOptions& options) {
    auto bytes = read_whole_file(path);
    if (!bytes) {
        return std::unexpected(SigningKeyFailure{SigningKeyError::Unreadable, path});
    }
    auto file = minisign::parse_secret_key_file(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    wipe(bytes->data(), bytes->size());
    if (!file) {
        return std::unexpected(SigningKeyFailure{SigningKeyError::Key, path, file.error()});
    }
    std::optional<SecretText> password;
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
