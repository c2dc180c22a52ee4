/*
 * Tests three parts of checking a release package: reading a manifest file, verifying with a
 * public key, and opening a package whose entries read_entry then hands to a sink. Failures come
 * back as values, and where they are compared whole a changed path, limit or stage breaks the test
 * as surely as a changed kind. The tests make their own input, so none depends on another having
 * run.
 */
#include "common/stored_zip.h"
#include "common/temp_dir.h"
#include "release/package_check.h"
#include "release/wording.h"

#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <vector>

namespace zento::release {
namespace {

// check_signature hands a check over inside its result; assigning one over another would free the verifier
// before the old hashing thread that uses it has joined.
static_assert(std::is_move_constructible_v<PackageCheck> && !std::is_move_assignable_v<PackageCheck>);

TEST(ManifestFile, ReadAsTheUpdaterReadsAResponse) {
    const test::TempDir dir;
    // One byte over the limit is the shortest length to refuse. Blanks are no manifest either, so
    // expecting ManifestTooLong also pins that the length is judged before the content.
    test::write_file(dir / "long.json", std::string(MANIFEST_BODY_LIMIT + 1, ' '));
    test::write_file(dir / "refused.json", R"({"success": false})");
    test::write_file(
        dir / "good.json",
        R"({"success": true, "version": {"exe_link": "https://x/z.zip", "exe_filename": "Z.exe"}})");
    struct Case {
        std::string file;
        PackageCheckFailure expected;
    };
    const std::vector<Case> cases = {
        {"none.json", {PackageCheckError::ManifestUnreadable, dir / "none.json"}},
        {"long.json", {PackageCheckError::ManifestTooLong, dir / "long.json", MANIFEST_BODY_LIMIT}},
        {"refused.json",
         {.kind = PackageCheckError::ManifestInvalid,
          .path = dir / "refused.json",
          .manifest = {ManifestFailureKind::SuccessFalse}}},
    };
    for (const Case& c : cases) {
        const auto manifest = read_manifest_file(dir / c.file);
        ASSERT_FALSE(manifest) << c.file;
        EXPECT_EQ(manifest.error(), c.expected) << describe(manifest.error());
    }
    const auto manifest = read_manifest_file(dir / "good.json");
    ASSERT_TRUE(manifest) << describe(manifest.error());
    EXPECT_EQ(manifest->exe_name, "Z.exe");
}

TEST(SignedPackage, AKeyThatDoesNotParseIsNamedSo) {
    const UpdateManifest manifest;
    // The manifest is default-made and the last argument empty, yet the key's error is the one
    // that must come back.
    const auto verified = verify_signed_package(manifest, "RWQ=", {});
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().kind, PackageCheckError::PublicKeyInvalid) << describe(verified.error());
    EXPECT_EQ(verified.error().key.kind, minisign::ParseErrorKind::WrongSize);
}

// The sink sees the entry's bytes in order and may stop it; a damaged entry fails as the updater's reader
// fails it.
TEST(PackageEntries, ReadToTheirEndOrStoppedByTheSink) {
    std::vector<std::uint8_t> package = test::stored_zip({{"a.txt", "first entry"}, {"b.txt", "second"}});
    auto archive = open_package(package);
    ASSERT_TRUE(archive);
    std::string seen;
    const auto whole = read_entry(*archive, 0, [&](std::span<const std::uint8_t> bytes) {
        seen.append(bytes.begin(), bytes.end());
        return true;
    });
    EXPECT_EQ(whole, true);
    EXPECT_EQ(seen, "first entry");
    // A sink that returns false is no failure: the result holds false, which keeps a stopped read
    // apart from a damaged entry.
    EXPECT_EQ(read_entry(*archive, 1, [](std::span<const std::uint8_t>) { return false; }), false);

    // Stored entries are not compressed, so their text can be found in the package. Flipping one
    // bit of it leaves the archive's structure whole: opening still succeeds, and only reading the
    // entry meets the bad checksum.
    const std::string text(package.begin(), package.end());
    package[text.find("second")] ^= 1;
    auto damaged = open_package(package);
    ASSERT_TRUE(damaged);
    const auto read = read_entry(*damaged, 1, [](std::span<const std::uint8_t>) { return true; });
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), (PackageZipFailure{ZipStage::EntryRead, zip::ErrorKind::BadChecksum}));
    EXPECT_EQ(open_package({}).error(), (PackageZipFailure{ZipStage::Archive, zip::ErrorKind::NoEndRecord}));
}

} // namespace
} // namespace zento::release
