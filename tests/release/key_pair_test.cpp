/*
 * Checks write_key_pair in temporary folders: one pair written and read back, then a table of
 * refusals run over a single shared tree. The refusals compare the failure's values case by case,
 * while a snapshot of the tree taken before the loop and compared after it shows whether a case
 * changed a file.
 */
#include "common/temp_dir.h"
#include "common/tree_snapshot.h"
#include "release/keygen.h"
#include "release/wording.h"
#include "signature/minisign.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zento::release {
namespace {

namespace fs = std::filesystem;

TEST(KeyPair, AnUnencryptedPairIsWrittenAndItsPublicKeyReturned) {
    const test::TempDir dir;
    const auto pair = write_key_pair(dir / "keys", true, {});
    ASSERT_TRUE(pair) << describe(pair.error());
    EXPECT_EQ(pair->secret_file, dir / "keys/release.key");
    EXPECT_EQ(pair->public_file, dir / "keys/release.pub");
    EXPECT_EQ(minisign::parse_public_key(test::read_file(pair->public_file)).value(), pair->public_key);
}

// Nothing is written when a key file is in the way, the folder cannot be made or the password is not there.
TEST(KeyPair, EachRefusalWritesNothingAndSaysWhy) {
    const test::TempDir dir;
    test::write_file(dir / "secret/release.key", "an older key");
    test::write_file(dir / "public/release.pub", "an older public key");
    // A plain file at this name makes "file/keys" impossible to create as a folder.
    test::write_file(dir / "file", "not a folder");
    struct Case {
        std::string label;
        fs::path folder;
        bool unencrypted;
        PasswordOptions password;
        KeygenError kind;
        fs::path path;
        PasswordFailure password_failure;
    };
    // The password row relies on its variable being absent from the environment the tests run in.
    const std::vector<Case> cases = {
        {"secret", dir / "secret", true, {}, KeygenError::Exists, dir / "secret/release.key", {}},
        {"public", dir / "public", true, {}, KeygenError::Exists, dir / "public/release.pub", {}},
        {"folder", dir / "file/keys", true, {}, KeygenError::FolderNotMade, dir / "file/keys", {}},
        {"password",
         dir / "new",
         false,
         {"", "ZENTO_TEST_NO_SUCH_VARIABLE"},
         KeygenError::Password,
         {},
         {PasswordError::VariableUnset, "ZENTO_TEST_NO_SUCH_VARIABLE"}},
    };
    const auto before = test::tree_snapshot(dir.path());
    for (const Case& c : cases) {
        const auto pair = write_key_pair(c.folder, c.unencrypted, c.password);
        ASSERT_FALSE(pair) << c.label;
        EXPECT_EQ(pair.error().kind, c.kind) << c.label << ": " << describe(pair.error());
        EXPECT_EQ(pair.error().path, c.path) << c.label;
        EXPECT_EQ(pair.error().password, c.password_failure) << c.label;
        // Only the folder that could not be made comes with a system error; the other refusals
        // leave it unset.
        EXPECT_EQ(pair.error().error.operator bool(), c.kind == KeygenError::FolderNotMade) << c.label;
    }
    auto after = test::tree_snapshot(dir.path());
    // The password case leaves its empty folder "new" behind, so that entry is taken out before
    // the trees are compared.
    EXPECT_EQ(after.erase("new"), 1u) << "the folder is made before the password is asked for";
    EXPECT_EQ(after, before);
}

} // namespace
} // namespace zento::release
