#pragma once
// Where the password of a secret key comes from: a file or an environment variable that an option names,
// else the terminal. Never from the command line itself.

#include "common/options.h"
#include "common/secret_text.h"

#include <expected>
#include <string>
#include <string_view>

namespace zento::release {

// The sources besides the terminal, as a text that asks for one.
inline constexpr std::string_view OTHER_PASSWORD_SOURCES = "give --password-file FILE or --password-env NAME";

struct PasswordOptions {
    std::string file;        // --password-file FILE: its first line, the line end not part of it
    std::string environment; // --password-env NAME: the variable's value
};

// The options that name the password's source, one of them at most, for the tables of the commands that
// open or make a key; and the refusal of any other option named --password...: a password is never taken
// from the command line, where other users and the shell's history see it.
inline constexpr options::Option PASSWORD_FILE_OPTION{.name = "--password-file",
                                                      .value = "FILE",
                                                      .about = "the password: the first line of FILE",
                                                      .alternatives = "password"};
inline constexpr options::Option PASSWORD_ENVIRONMENT_OPTION{
    .name = "--password-env",
    .value = "NAME",
    .about = "the password: the environment variable NAME",
    .alternatives = "password"};
inline constexpr options::Refusal PASSWORD_REFUSAL{
    "--password", "a password is never taken from the command line; give --password-file FILE or "
                  "--password-env NAME, or type it at the terminal"};

// The sources those options name.
PasswordOptions password_options(const options::Given& given);

enum class Confirm {
    Once,  // to open a key
    Twice, // for a new key: the terminal asks again and both must match
};

enum class PasswordError {
    FileUnreadable, // the password file cannot be read
    LineTooLong,    // its first line is longer than limit bytes
    VariableUnset,  // the environment variable is not set
    Terminal,       // the terminal gave no password (detail: why)
    TerminalAgain,  // the terminal gave no second password to confirm the first (detail: why)
    Differ,         // the two typed at the terminal differ
    Empty,          // the password is empty
};

struct PasswordFailure {
    PasswordError kind = PasswordError::Empty;
    std::string source{};  // the file or the variable named
    std::size_t limit = 0; // LineTooLong
    std::string detail{};  // Terminal, TerminalAgain: the terminal's reason
    bool operator==(const PasswordFailure&) const = default;
};

// The password from the source options name, else from the terminal. An empty password is refused.
std::expected<SecretText, PasswordFailure> read_password(const PasswordOptions& options, Confirm confirm);

} // namespace zento::release
