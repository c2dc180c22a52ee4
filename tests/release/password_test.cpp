#include "common/temp_dir.h"
#include "release/password.h"
#include "release/wording.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zento::release {
namespace {

TEST(PasswordOptions, EachSourceIsTakenWithItsValueAndAPasswordItselfNever) {
    struct Case {
        std::vector<std::string> arguments;
        std::string result; // "taken", "other", or the error
        std::string file;
        std::string environment;
    };
    const std::vector<Case> cases = {
        {{"--password-file", "pw.txt"}, "taken", "pw.txt", ""},
        {{"--password-env", "RELEASE_PASSWORD"}, "taken", "", "RELEASE_PASSWORD"},
        {{"--out", "keys"}, "other", "", ""},
        {{"--password-file"}, "missing value for --password-file", "", ""},
        {{"--password-env", ""}, "empty value for --password-env", "", ""},
        {{"--password", "hunter2"},
         "unknown option --password: a password is never taken from the command line; give --password-file "
         "FILE "
         "or --password-env NAME, or type it at the terminal",
         "",
         ""},
        {{"--password=hunter2"},
         "unknown option --password: a password is never taken from the command line; give --password-file "
         "FILE "
         "or --password-env NAME, or type it at the terminal",
         "",
         ""},
    };
    for (const Case& c : cases) {
        PasswordOptions options;
        std::size_t at = 0;
        auto taken = take_password_option(c.arguments, at, options);
        const std::string result = !taken ? taken.error() : *taken ? "taken" : "other";
        EXPECT_EQ(result, c.result) << c.arguments[0];
        EXPECT_EQ(options.file, c.file) << c.arguments[0];
        EXPECT_EQ(options.environment, c.environment) << c.arguments[0];
        EXPECT_EQ(at, result == "taken" ? 1u : 0u) << c.arguments[0];
    }
}

TEST(PasswordOptions, OneSourceOnly) {
    const std::vector<std::string> arguments = {"--password-file", "a", "--password-env", "B"};
    PasswordOptions options;
    std::size_t at = 0;
    ASSERT_TRUE(take_password_option(arguments, at, options).value());
    at = 2;
    auto second = take_password_option(arguments, at, options);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "the password comes from one of --password-file and --password-env");
}

TEST(PasswordFile, ItsFirstLineWithoutTheLineEndIsThePassword) {
    const test::TempDir dir;
    const auto file = dir / "password.txt";
    const std::string name = platform::path_to_utf8(file);
    struct Case {
        std::string contents;
        std::string password; // empty: refused with error
        PasswordFailure error;
    };
    const std::vector<Case> cases = {
        {"mật khẩu\n", "mật khẩu", {}},
        {"pw\r\nsecond line\n", "pw", {}},
        {"no line end", "no line end", {}},
        {" spaces kept \n", " spaces kept ", {}},
        {"\nsecond line\n", "", {PasswordError::Empty}},
        {"", "", {PasswordError::Empty}},
        {std::string(1025, 'p') + "\n", "", {PasswordError::LineTooLong, name, 1024}},
    };
    for (const Case& c : cases) {
        test::write_file(file, c.contents);
        auto password = read_password({name, ""}, Confirm::Twice);
        if (c.password.empty()) {
            ASSERT_FALSE(password) << c.contents;
            EXPECT_EQ(password.error(), c.error) << describe(password.error());
        } else {
            ASSERT_TRUE(password) << c.contents << ": " << describe(password.error());
            EXPECT_EQ(password->view(), c.password);
        }
    }
    const std::string missing = platform::path_to_utf8(dir / "missing.txt");
    auto password = read_password({missing, ""}, Confirm::Once);
    ASSERT_FALSE(password);
    EXPECT_EQ(password.error(), (PasswordFailure{PasswordError::FileUnreadable, missing}));
}

TEST(PasswordEnvironment, AnUnsetVariableIsNamed) {
    auto password = read_password({"", "ZENTO_TEST_NO_SUCH_VARIABLE"}, Confirm::Once);
    ASSERT_FALSE(password);
    EXPECT_EQ(password.error(),
              (PasswordFailure{PasswordError::VariableUnset, "ZENTO_TEST_NO_SUCH_VARIABLE"}));
}

} // namespace
} // namespace zento::release
