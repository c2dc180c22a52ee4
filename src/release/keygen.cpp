/*
 * Makes a signing key pair and puts it into a folder as two files. keygen parses the command line,
 * hands the options to write_key_pair and prints the outcome; write_key_pair prepares the folder
 * and leaves the password, the key and the writing to make_pair. Failures travel up as
 * KeygenFailure and become words only in keygen. The order matters: no password is read and no key
 * generated before the folder exists and both names are free.
 */
#include "release/keygen.h"

#include "common/secret_text.h"
#include "common/utf8.h"
#include "platform/new_file.h"
#include "platform/paths.h"
#include "release/command.h"
#include "release/password.h"
#include "release/wording.h"
#include "signature/minisign.h"
#include "signature/secret_key.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>
#include <system_error>

namespace zento::release {

namespace {

constexpr std::string_view SECRET_KEY_NAME = "release.key";
constexpr std::string_view PUBLIC_KEY_NAME = "release.pub";

struct KeygenOptions {
    std::filesystem::path out;
    bool unencrypted = false;
    PasswordOptions password;
};

constexpr options::Option OPTIONS[] = {
    {.name = "--out", .value = "DIR", .about = "the folder of the two key files", .required = true},
    {.name = "--unencrypted", .about = "the secret key stored without a password (for tests)"},
    PASSWORD_FILE_OPTION,
    PASSWORD_ENVIRONMENT_OPTION,
};
// make_pair reads no password with --unencrypted, so a password option next to it would have no
// effect; the two are declared exclusive.
constexpr options::Exclusion EXCLUSIONS[] = {{"--unencrypted", PASSWORD_FILE_OPTION.name},
                                             {"--unencrypted", PASSWORD_ENVIRONMENT_OPTION.name}};
constexpr options::Refusal REFUSALS[] = {PASSWORD_REFUSAL};

// The values stand in the order of KeygenOptions' fields. path_given is dereferenced without a
// test, which rests on --out being marked required in OPTIONS.
KeygenOptions keygen_options(const options::Given& given) {
    return {*path_given(given, "--out"), given.has("--unencrypted"), password_options(given)};
}

// Both files are free: a key is never overwritten, the public one neither, so that the pair stays a pair.
std::expected<void, KeygenFailure> check_free(const std::filesystem::path& secret,
                                              const std::filesystem::path& pub) {
    for (const auto& path : {secret, pub}) {
        std::error_code error;
        // symlink_status looks at the name itself, so a link counts as taken even when its target
        // is missing. A status that cannot be read gives a type other than not_found and is
        // refused as Exists too.
        if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found) {
            return std::unexpected(KeygenFailure{.kind = KeygenError::Exists, .path = path});
        }
    }
    return {};
}

// check_free has looked already, but a file can appear between that look and this write, so Exists
// is told apart here again from other failures, which keep the system's error.
std::expected<void, KeygenFailure> write_file(const std::filesystem::path& path, std::string_view text,
                                              platform::FileAccess access) {
    auto written = platform::write_new_file(path, utf8_bytes(text), access);
    if (!written) {
        return std::unexpected(written.error().exists
                                   ? KeygenFailure{.kind = KeygenError::Exists, .path = path}
                                   : KeygenFailure{.kind = KeygenError::Unwritable,
                                                   .path = path,
                                                   .os_error = std::move(written.error().error)});
    }
    return {};
}

std::expected<minisign::PublicKey, KeygenFailure> make_pair(bool unencrypted, const PasswordOptions& options,
                                                            const std::filesystem::path& secret_path,
                                                            const std::filesystem::path& public_path) {
    // Stays empty for an unencrypted key, and secret_key_file_text then gets nullopt in place of a
    // password.
    std::optional<SecretText> password;
    if (!unencrypted) {
        auto read = read_password(options, Confirm::Twice);
        if (!read) {
            return std::unexpected(
                KeygenFailure{.kind = KeygenError::Password, .password = std::move(read.error())});
        }
        password = std::move(*read);
    }
    auto key = minisign::SecretKey::generate();
    if (!key) {
        return std::unexpected(KeygenFailure{.kind = KeygenError::Key, .key = key.error()});
    }
    auto secret_text = minisign::secret_key_file_text(
        *key, password ? std::optional<std::string_view>(password->view()) : std::nullopt);
    if (!secret_text) {
        return std::unexpected(KeygenFailure{.kind = KeygenError::Key, .key = secret_text.error()});
    }
    auto written = write_file(secret_path, secret_text->view(), platform::FileAccess::OwnerOnly);
    if (!written) {
        return std::unexpected(std::move(written.error()));
    }
    const minisign::PublicKey public_key = key->public_key();
    if (auto pub = write_file(public_path, minisign::public_key_file_text(public_key),
                              platform::FileAccess::Published);
        !pub) {
        // This is reached only after the secret file was written by this same call, so the removal
        // is of that file. Its own error is dropped: the caller learns why the public file failed.
        std::error_code ignored;
        std::filesystem::remove(secret_path, ignored); // no half pair is left behind
        return std::unexpected(std::move(pub.error()));
    }
    return public_key;
}

} // namespace

// Hands back the two paths and the public key; the secret key does not leave make_pair except in
// its file. When a later step fails, a folder made here stays.
std::expected<KeyPair, KeygenFailure> write_key_pair(const std::filesystem::path& folder, bool unencrypted,
                                                     const PasswordOptions& password) {
    const std::filesystem::path secret_path = folder / platform::path_from_utf8(SECRET_KEY_NAME);
    const std::filesystem::path public_path = folder / platform::path_from_utf8(PUBLIC_KEY_NAME);
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    // The error code is tested and not the return value, which is false also for a folder that
    // already exists.
    if (made) {
        return std::unexpected(
            KeygenFailure{.kind = KeygenError::FolderNotMade, .path = folder, .error = made});
    }
    // Done before make_pair, so that nobody types a password twice for a folder that already holds
    // a key.
    if (auto free = check_free(secret_path, public_path); !free) {
        return std::unexpected(std::move(free.error()));
    }
    auto public_key = make_pair(unencrypted, password, secret_path, public_path);
    if (!public_key) {
        return std::unexpected(std::move(public_key.error()));
    }
    return KeyPair{secret_path, public_path, *public_key};
}

const options::Command KEYGEN_COMMAND{
    .program = "zento-release keygen",
    .summary = "Makes a new key pair, DIR/release.key (encrypted with a password unless --unencrypted) and "
               "DIR/release.pub, and prints the public key line and the ZENTO_PACKAGE_KEYS setting. Without "
               "--password-file or --password-env the password is asked at the terminal, twice.",
    .options = OPTIONS,
    .exclusions = EXCLUSIONS,
    .refusals = REFUSALS,
};

int keygen(std::span<const std::string> arguments) {
    const auto command_line = options::parse(KEYGEN_COMMAND, arguments);
    // answered yields an exit code when there is nothing further to run; command_line is
    // dereferenced only after it yields none.
    if (const auto answer = answered(KEYGEN_COMMAND, command_line)) {
        return *answer;
    }
    const auto options = keygen_options(command_line->given);
    auto pair = write_key_pair(options.out, options.unencrypted, options.password);
    if (!pair) {
        std::cerr << "zento-release keygen: " << describe(pair.error()) << '\n';
        return EXIT_FAILED;
    }
    // Printed twice below, once alone and once as the setting. Of the secret key only the file's
    // path is printed.
    const std::string line = minisign::public_key_line(pair->public_key);
    std::cout << "wrote " << platform::path_to_utf8(pair->secret_file) << " (the secret key, "
              << (options.unencrypted ? "unencrypted" : "encrypted with the password")
              << "; keep it secret) and " << platform::path_to_utf8(pair->public_file) << '\n'
              << "key id " << minisign::key_id_text(pair->public_key.id) << '\n'
              << line << '\n'
              << "-DZENTO_PACKAGE_KEYS=" << line << '\n';
    return EXIT_OK;
}

} // namespace zento::release
