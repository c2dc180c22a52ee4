#include "release/password.h"

#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/terminal.h"

#include <fstream>
#include <string_view>

namespace zento::release {

namespace {

constexpr std::string_view PROMPT = "Password: ";
constexpr std::string_view PROMPT_AGAIN = "Password (again): ";

// The first line of the file, without its line end (LF or CR LF), read unbuffered so that no copy of it
// stays in a stream buffer.
std::expected<SecretText, PasswordFailure> first_line_of(const std::string& file) {
    std::ifstream in;
    in.rdbuf()->pubsetbuf(nullptr, 0);
    in.open(platform::path_from_utf8(file), std::ios::binary);
    if (!in) {
        return std::unexpected(PasswordFailure{PasswordError::FileUnreadable, file});
    }
    SecretText line;
    char c = 0;
    while (in.get(c) && c != '\n') {
        if (!line.push_back(c)) {
            return std::unexpected(PasswordFailure{PasswordError::LineTooLong, file, SecretText::CAPACITY});
        }
    }
    c = 0;
    if (in.bad()) {
        return std::unexpected(PasswordFailure{PasswordError::FileUnreadable, file});
    }
    if (line.view().ends_with('\r')) {
        SecretText trimmed;
        trimmed.append(line.view().substr(0, line.size() - 1));
        return trimmed;
    }
    return line;
}

std::expected<SecretText, PasswordFailure> from_environment(const std::string& name) {
    auto value = platform::secret_environment_variable(name);
    if (!value) {
        return std::unexpected(PasswordFailure{PasswordError::VariableUnset, name});
    }
    return std::move(*value);
}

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
    auto password = !options.file.empty()          ? first_line_of(options.file)
                    : !options.environment.empty() ? from_environment(options.environment)
                                                   : from_terminal(confirm);
    if (password && password->empty()) {
        return std::unexpected(PasswordFailure{PasswordError::Empty});
    }
    return password;
}

} // namespace zento::release
