/*
 * Tests where a release password may come from and what is refused on the way. The first test runs
 * keygen's option parser and turns its result into PasswordOptions; the others give such options
 * straight to read_password, which takes the password from a file or an environment variable.
 * Nothing here reaches the terminal, since a file or a variable is named in each call to
 * read_password.
 */
#include "common/temp_dir.h"
#include "release/keygen.h"
#include "release/password.h"
#include "release/wording.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zento::release {
namespace {

// Through keygen's command line, as pack's takes the same options.
TEST(PasswordOptions, EachSourceIsTakenWithItsValueAndAPasswordItselfNever) {
    const std::string refused =
        "unknown option --password: a password is never taken from the command line; "
        "give --password-file FILE or --password-env NAME, or type it at the terminal";
    struct Case {
        std::vector<std::string> arguments; // after --out keys
        std::string result;                 // "taken", or the mistake as described
        std::string file;
        std::string environment;
    };
    // An option's name is not taken as another's value, so --password-file followed by
    // --password-env lacks its value. Names that merely begin with --password, such as
    // --passwordfile, get the same advice as --password itself. The expected messages repeat the
    // option but not the hunter2 given with it, so a password typed by mistake is not echoed.
    const std::vector<Case> cases = {
        {{"--password-file", "pw.txt"}, "taken", "pw.txt", ""},
        {{"--password-env=RELEASE_PASSWORD"}, "taken", "", "RELEASE_PASSWORD"},
        {{}, "taken", "", ""},
        {{"--password-file"}, "missing value for --password-file", "", ""},
        {{"--password-env", ""}, "missing value for --password-env", "", ""},
        {{"--password-file", "--password-env", "X"}, "missing value for --password-file", "", ""},
        {{"--password", "hunter2"}, refused, "", ""},
        {{"--password=hunter2"}, refused, "", ""},
        {{"--passwordfile=hunter2"},
         "unknown option --passwordfile: a password is never taken from the command line; give "
         "--password-file FILE or --password-env NAME, or type it at the terminal",
         "",
         ""},
        {{"--password-file", "a", "--password-env", "B"},
         "--password-file and --password-env exclude each other",
         "",
         ""},
        {{"--password-file", "a", "--password-file", "b"}, "--password-file given twice", "", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--out", "keys"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto line = options::parse(KEYGEN_COMMAND, arguments);
        const std::string result = line ? "taken" : options::describe(KEYGEN_COMMAND, line.error());
        EXPECT_EQ(result, c.result) << testing::PrintToString(c.arguments);
        // A refused line yields empty PasswordOptions, so the rows that expect a mistake leave
        // file and environment empty and pass the same two checks as the taken ones.
        const PasswordOptions taken = line ? password_options(line->given) : PasswordOptions{};
        EXPECT_EQ(taken.file, c.file) << testing::PrintToString(c.arguments);
        EXPECT_EQ(taken.environment, c.environment) << testing::PrintToString(c.arguments);
    }
}

TEST(PasswordFile, ItsFirstLineWithoutTheLineEndIsThePassword) {
    const test::TempDir dir;
    const auto file = dir / "password.txt";
    const std::string name = platform::path_to_utf8(file);
    struct Case {
        std::string contents;
        std::string password; // empty: refused with error
        // Compared only when password is empty; the rows that succeed leave it default-made.
        PasswordFailure error;
    };
    // The limit of 1024 bytes counts the password without its line end: 1024 letters followed by
    // CR LF are taken, though 1025 bytes stand before the LF, while 1025 letters are refused with
    // or without a line end. Spaces belong to the password, and an empty first line is refused
    // even when a second line has text.
    const std::vector<Case> cases = {
        {"mật khẩu\n", "mật khẩu", {}},
        {"pw\r\nsecond line\n", "pw", {}},
        {"no line end", "no line end", {}},
        {" spaces kept \n", " spaces kept ", {}},
        {"\nsecond line\n", "", {PasswordError::Empty}},
        {"", "", {PasswordError::Empty}},
        {std::string(1025, 'p') + "\n", "", {PasswordError::LineTooLong, name, 1024}},
        {std::string(1025, 'p'), "", {PasswordError::LineTooLong, name, 1024}},
        {std::string(1024, 'p') + "\r\nmore", std::string(1024, 'p'), {}},
        {std::string(1024, 'p'), std::string(1024, 'p'), {}},
    };
    for (const Case& c : cases) {
        test::write_file(file, c.contents);
        // Confirm::Twice is passed although the file holds the password once: a password from a
        // file needs no repeating.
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
