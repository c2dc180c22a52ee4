#pragma once
// Where the password of a secret key comes from: a file or an environment variable that an option names,
// else the terminal. Never from the command line itself.

#include "common/secret_text.h"

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace zento::release {

// The sources besides the terminal, as a text that asks for one.
inline constexpr std::string_view OTHER_PASSWORD_SOURCES = "give --password-file FILE or --password-env NAME";

struct PasswordOptions {
    std::string file;        // --password-file FILE: its first line, the line end not part of it
    std::string environment; // --password-env NAME: the variable's value
};

// Takes the password option at arguments[at] and its value into options, leaving at on the value (the last
// argument taken, so that a loop's ++at moves past it): true when arguments[at] is one, false (at unchanged)
// when it is some other option. An option that would carry the password itself (--password,
// --password=...), a missing or empty value, or both sources at once fail with a text.
std::expected<bool, std::string> take_password_option(std::span<const std::string> arguments, std::size_t& at,
                                                      PasswordOptions& options);

// "unknown option NAME" for an argument that no option matches, named only up to a '=': what follows it
// may be a password given where none is taken.
std::string unknown_option(std::string_view argument);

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
