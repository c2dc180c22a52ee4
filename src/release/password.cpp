/*
 * Gets a password from one source and hands it on as SecretText, or tells why that source gave
 * none. read_password picks the source from the options and calls one of three helpers: the first
 * line of a file, an environment variable, or the terminal. A source that fails is not replaced by
 * the next one; its failure goes back to the caller. The check for an empty password comes last,
 * so it covers all three.
 */
#include "release/password.h"

#include "common/guarded_bytes.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/terminal.h"

#include <string_view>

namespace zento::release {

namespace {

constexpr std::string_view PROMPT = "Password: ";
constexpr std::string_view PROMPT_AGAIN = "Password (again): ";

// The first line of the file, without its line end (LF or CR LF), read straight into guarded memory: no
// copy of it stays in a stream's buffer.
std::expected<SecretText, PasswordFailure> first_line_of(const std::string& file) {
    GuardedBytes start(SecretText::CAPACITY + 2); // the longest line and its CR LF
    // Without the memory there is nowhere to read to, so this is reported as an unreadable file
    // before the file is opened.
    if (start.empty()) {
        return std::unexpected(PasswordFailure{PasswordError::FileUnreadable, file});
    }
    const auto read = platform::read_file_start(platform::path_from_utf8(file), start.bytes());
    if (!read) {
        return std::unexpected(PasswordFailure{PasswordError::FileUnreadable, file});
    }
    std::string_view line = start.text(*read);
    const std::size_t end = line.find('\n');
    const bool ended = end != std::string_view::npos;
    // With no line feed, end is npos and the whole text read is the line.
    line = line.substr(0, end);
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    SecretText text;
    // A full buffer without a line feed means the line is too long even if the file ends there. If
    // CAPACITY were 10, the buffer would hold 12 bytes: 10 characters and CR LF just fit, 12 bytes
    // without LF are refused here, and 11 are left for append to refuse.
    if ((!ended && *read == start.size()) || !text.append(line)) {
        return std::unexpected(PasswordFailure{PasswordError::LineTooLong, file, SecretText::CAPACITY});
    }
    return text;
}

std::expected<SecretText, PasswordFailure> from_environment(const std::string& name) {
    auto value = platform::secret_environment_variable(name);
    if (!value) {
        return std::unexpected(PasswordFailure{PasswordError::VariableUnset, name});
    }
    return std::move(*value);
}

// Only here does confirm matter: a file or a variable is read once, even for a new key.
std::expected<SecretText, PasswordFailure> from_terminal(Confirm confirm) {
    auto first = platform::read_secret_line(PROMPT);
    if (!first) {
        return std::unexpected(PasswordFailure{.kind = PasswordError::Terminal, .detail = first.error()});
    }
    if (confirm == Confirm::Twice) {
        auto again = platform::read_secret_line(PROMPT_AGAIN);
        if (!again) {
            return std::unexpected(
                PasswordFailure{.kind = PasswordError::TerminalAgain, .detail = again.error()});
        }
        if (again->view() != first->view()) {
            return std::unexpected(PasswordFailure{PasswordError::Differ});
        }
    }
    return std::move(*first);
}

} // namespace

PasswordOptions password_options(const options::Given& given) {
    return {std::string(given.value(PASSWORD_FILE_OPTION.name)),
            std::string(given.value(PASSWORD_ENVIRONMENT_OPTION.name))};
}

std::expected<SecretText, PasswordFailure> read_password(const PasswordOptions& options, Confirm confirm) {
    // An empty string counts as an option not given. Were both set, the file would win and the
    // variable would not be looked at.
    auto password = !options.file.empty()          ? first_line_of(options.file)
                    : !options.environment.empty() ? from_environment(options.environment)
                                                   : from_terminal(confirm);
    // A file that starts with a line end gives an empty first line and is refused here.
    if (password && password->empty()) {
        return std::unexpected(PasswordFailure{PasswordError::Empty});
    }
    return password;
}

} // namespace zento::release
