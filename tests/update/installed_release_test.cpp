/*
 * Checks when an offered release may go over what an install folder already holds. Each test
 * prepares a temporary folder, with or without a statement file, and calls check_installed_release
 * with the folder, the offered product and number, and the product being updated. A refusal is
 * examined by its kind or by its text from failure_text.
 */
#include "common/temp_dir.h"
#include "update/failure_text.h"
#include "update/installed_release.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace zento {
namespace {

using test::TempDir;
using test::write_file;
using Kind = InstalledReleaseFailureKind;

constexpr std::string_view FILE_NAME = ".zento-installed-release";

// The check of an offered release of product zento against an install folder holding statement (none: no
// file); the failure's kind, or nothing when it installs.
std::optional<Kind> refusal(const std::optional<std::string>& statement, std::uint64_t offered) {
    // A new folder for each call keeps one case's statement from reaching the next.
    const TempDir install;
    if (statement) {
        write_file(install / FILE_NAME, *statement);
    }
    auto checked = check_installed_release(install.path(), {"zento", offered}, "zento");
    // The error may be read only when the check failed, so success is tested first.
    return checked ? std::nullopt : std::optional(checked.error().kind);
}

TEST(InstalledRelease, ANumberBelowTheInstalledOneIsRefusedTheSameOrAboveInstalls) {
    struct Case {
        std::string name;
        std::optional<std::string> statement;
        std::uint64_t offered;
        std::optional<Kind> expected;
    };
    // The first malformed row lacks just the final newline. Its offer of 1 is also below 2, yet
    // Malformed is expected, so the statement must parse before numbers are compared. The last row
    // is one byte over the limit of 256 and reports its size, not its bad content.
    const std::vector<Case> cases = {
        {"older", "product:zento number:2\n", 1, Kind::Older},
        {"the same again", "product:zento number:2\n", 2, std::nullopt},
        {"newer", "product:zento number:2\n", 3, std::nullopt},
        {"no file: any number", std::nullopt, 0, std::nullopt},
        {"malformed", "product:zento number:2", 1, Kind::Malformed},
        {"malformed, even for a newer number", "number:2\n", 9, Kind::Malformed},
        {"too large", std::string(257, 'x'), 9, Kind::TooLarge},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal(c.statement, c.offered), c.expected) << c.name;
    }
}

TEST(InstalledRelease, OlderNamesBothNumbers) {
    const TempDir install;
    write_file(install / FILE_NAME, "product:zento number:20\n");
    auto checked = check_installed_release(install.path(), {"zento", 19}, "zento");
    ASSERT_FALSE(checked);
    EXPECT_EQ(failure_text(checked.error()), "Bản cập nhật cũ hơn bản đang cài (19 < 20)");
}

// The folder is empty, so the refusal rests on the offered product alone.
TEST(InstalledRelease, AnotherProductIsRefusedWhateverIsInstalled) {
    const TempDir install;
    auto checked = check_installed_release(install.path(), {"other", 5}, "zento");
    ASSERT_FALSE(checked);
    EXPECT_EQ(failure_text(checked.error()), "Bản cập nhật dành cho sản phẩm khác: other");
}

TEST(InstalledRelease, AFolderInTheFilesPlaceIsRefused) {
    const TempDir install;
    std::filesystem::create_directory(install / FILE_NAME);
    auto checked = check_installed_release(install.path(), {"zento", 5}, "zento");
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind, Kind::NotAFile);
}

#ifndef _WIN32
// Wine shows no Linux link to a file to a Win32 program, so only the POSIX side shows the link refused.
TEST(InstalledRelease, ALinkIsNotFollowedOutOfTheFolder) {
    const TempDir outside;
    const TempDir install;
    // The target is a valid statement with a number below the offered 5. Were the link followed,
    // the release would install, so the refusal can come only from the link itself.
    write_file(outside / "statement", "product:zento number:1\n");
    std::filesystem::create_symlink(outside / "statement", install / FILE_NAME);
    auto checked = check_installed_release(install.path(), {"zento", 5}, "zento");
    ASSERT_FALSE(checked);
    EXPECT_EQ(failure_text(checked.error()),
              "Không đọc được bản đang cài (.zento-installed-release): it is a link");
}
#endif

} // namespace
} // namespace zento
