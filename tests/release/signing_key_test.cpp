/*
 * Opens secret key files through load_signing_key and compares the outcome with the matching
 * public key or with the complete failure. The fixture writes the key and password files into a
 * temporary folder before each test, and the cases refer to them by bare name. A password comes
 * from a file or from a named environment variable, and neither matters until the key turns out to
 * be encrypted.
 */
#include "common/minisign_made_keys.h"
#include "common/temp_dir.h"
#include "release/signing_key.h"
#include "release/wording.h"
#include "signature/minisign.h"

#include <gtest/gtest.h>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zento::release {
namespace {

using test_keys::text;

// Keys made by minisign, written out; and a password file.
class SigningKeyTest : public testing::Test {
protected:
    void SetUp() override {
        test::write_file(dir_ / "plain.key", text(test_keys::plain_secret));
        test::write_file(dir_ / "encrypted.key", text(test_keys::encrypted_secret));
        // The line end is not part of the password: the key opens with this file, so the loader
        // must strip it.
        test::write_file(dir_ / "right.txt", std::string(ENCRYPTED_KEY_PASSWORD) + "\n");
        test::write_file(dir_ / "wrong.txt", "not the password\n");
        // A real key followed by one byte too many for a key file.
        test::write_file(dir_ / "long.key",
                         std::string(text(test_keys::plain_secret)) +
                             std::string(16 * 1024 + 1 - test_keys::plain_secret.size(), '\n'));
    }
    // PasswordOptions takes its file as a UTF-8 string, while the key itself is passed as a
    // filesystem path.
    std::string path(std::string_view name) const { return platform::path_to_utf8(dir_ / name); }
    std::expected<minisign::SecretKey, SigningKeyFailure> load(std::string_view key,
                                                               PasswordOptions options) const {
        return load_signing_key(dir_ / key, options);
    }
    // googletest builds a new fixture for each test, so no test sees files another one left.
    test::TempDir dir_;
};

TEST_F(SigningKeyTest, KeysOpenWithTheirPasswordOrNoneWhenUnencrypted) {
    struct Case {
        std::string key;
        PasswordOptions options;
        std::span<const unsigned char> public_file;
    };
    // An unencrypted key asks for no password: the environment variable named is never read.
    const std::vector<Case> cases = {
        {"plain.key", {"", "ZENTO_TEST_NO_SUCH_VARIABLE"}, test_keys::plain_public},
        {"encrypted.key", {path("right.txt"), ""}, test_keys::encrypted_public},
    };
    for (const Case& c : cases) {
        auto key = load(c.key, c.options);
        ASSERT_TRUE(key) << c.key << ": " << describe(key.error());
        // The key pair must be the one minisign made, which a successful load alone would not
        // show.
        EXPECT_EQ(key->public_key(), minisign::parse_public_key(text(c.public_file)).value()) << c.key;
    }
}

TEST_F(SigningKeyTest, AWrongOrMissingPasswordOrKeyFailsNamingTheKey) {
    struct Case {
        std::string key;
        PasswordOptions options;
        SigningKeyError kind;
        minisign::SecretKeyFailure key_failure;
        PasswordFailure password_failure;
    };
    // The options hold the password file first, then the variable's name. An unset variable is an
    // error of its own and does not fall back to asking at the terminal. The last three cases fail
    // on the key file itself, so their options stay empty; "right.txt" is read as a key and fails
    // on its first line.
    const std::vector<Case> cases = {
        {"encrypted.key",
         {path("wrong.txt"), ""},
         SigningKeyError::Key,
         {minisign::SecretKeyError::WrongPassword},
         {}},
        {"encrypted.key",
         {"", "ZENTO_TEST_NO_SUCH_VARIABLE"},
         SigningKeyError::Password,
         {},
         {PasswordError::VariableUnset, "ZENTO_TEST_NO_SUCH_VARIABLE"}},
        {"encrypted.key",
         {path("missing.txt"), ""},
         SigningKeyError::Password,
         {},
         {PasswordError::FileUnreadable, path("missing.txt")}},
        {"missing.key", {}, SigningKeyError::Unreadable, {}, {}},
        {"long.key", {}, SigningKeyError::TooLong, {}, {}},
        {"right.txt", {}, SigningKeyError::Key, {minisign::SecretKeyError::NoComment}, {}},
    };
    for (const Case& c : cases) {
        auto key = load(c.key, c.options);
        ASSERT_FALSE(key) << c.key;
        // The whole failure is compared, so the part that does not apply must keep its default.
        // The path is the key's even when the password file is what could not be read.
        EXPECT_EQ(key.error(), (SigningKeyFailure{c.kind, dir_ / c.key, c.key_failure, c.password_failure}))
            << describe(key.error());
    }
}

} // namespace
} // namespace zento::release
