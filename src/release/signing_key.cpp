#include "release/signing_key.h"

#include "common/secret_text.h"
#include "common/whole_file.h"
#include "platform/paths.h"

#include <string_view>

namespace zento::release {

namespace {
std::expected<minisign::SecretKey, std::string> open_key(const std::filesystem::path& path,
                                                         const PasswordOptions& options) {
    auto bytes = read_whole_file(path);
    if (!bytes) {
        return std::unexpected(std::string("cannot read it"));
    }
    auto file = minisign::parse_secret_key_file(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    wipe(bytes->data(), bytes->size());
    if (!file) {
        return std::unexpected(file.error());
    }
    if (!file->encrypted()) {
        return file->open({});
    }
    auto password = read_password(options, Confirm::Once);
    if (!password) {
        return std::unexpected(password.error());
    }
    return file->open(password->view());
}
} // namespace

std::expected<minisign::SecretKey, std::string> load_signing_key(const std::filesystem::path& path,
                                                                 const PasswordOptions& options) {
    auto key = open_key(path, options);
    if (!key) {
        return std::unexpected("the secret key " + platform::path_to_utf8(path) + ": " + key.error());
    }
    return key;
}

} // namespace zento::release
