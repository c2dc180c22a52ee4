#include "platform/error.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "update/sequence.h"

#include <gtest/gtest.h>

namespace zento {
namespace {

namespace fs = std::filesystem;
using PathAnswer = std::expected<fs::path, platform::OsError>;

TEST(ResolveInstallDir, IsTheDirectoryOfTheRunningExecutable) {
    auto exe = platform::current_exe_path();
    ASSERT_TRUE(exe.has_value());
    EXPECT_EQ(resolve_install_dir(), exe->parent_path());
}

TEST(InstallDirForm, IsAbsoluteNormalisedAndWithoutTrailingSeparator) {
    const fs::path cwd = fs::current_path();
    struct Case {
        fs::path given;
        fs::path expected;
    };
    std::vector<Case> cases = {
        {"zento", cwd / "zento"},
        {"zento/", cwd / "zento"},
        {"./a/../zento//", cwd / "zento"},
        {cwd / "zento" / "", cwd / "zento"},
    };
    if constexpr (platform::WINDOWS_FILE_NAMES) {
        cases.push_back({"C:\\Zento\\", "C:\\Zento"});
        cases.push_back({"C:/Zento/./bin/..", "C:\\Zento"});
        cases.push_back({"C:\\", "C:\\"});
    } else {
        cases.push_back({"/opt/zento/", "/opt/zento"});
        cases.push_back({"/opt//zento/./bin/..", "/opt/zento"});
        cases.push_back({"/", "/"});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(install_dir_form(c.given).native(), c.expected.lexically_normal().native()) << c.given;
    }
}

TEST(InstallDirFrom, FallsBackToTheCurrentDirectoryThenFailsWithItsErrorAlone) {
    const PathAnswer no_exe = std::unexpected(platform::OsError{5, "Access is denied"});
    const PathAnswer no_cwd = std::unexpected(platform::OsError{2, "No such file or directory"});
    struct Case {
        const char* what;
        PathAnswer exe;
        PathAnswer cwd;
        std::expected<fs::path, std::pair<std::int64_t, std::string>> expected; // the error's code, message
        bool cwd_asked;
    };
    const Case cases[] = {
        {"the executable's directory", fs::path("/opt/zento/zento_updater.exe"), fs::path("/home/u"),
         fs::path("/opt/zento"), false},
        {"no executable path", no_exe, fs::path("/home/u"), fs::path("/home/u"), true},
        {"a path without a directory", fs::path("zento_updater.exe"), fs::path("/home/u"),
         fs::path("/home/u"), true},
        {"neither", no_exe, no_cwd,
         std::unexpected(std::pair<std::int64_t, std::string>{2, "No such file or directory"}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool asked = false;
        const auto result = install_dir_from(c.exe, [&] {
            asked = true;
            return c.cwd;
        });
        if (result) {
            ASSERT_TRUE(c.expected) << "found " << *result;
            EXPECT_EQ(*result, *c.expected);
        } else {
            const platform::OsError& error = result.error().current_directory;
            EXPECT_EQ(std::unexpected(std::pair{error.code, error.message}), c.expected);
        }
        EXPECT_EQ(asked, c.cwd_asked);
    }
}

} // namespace
} // namespace zento
