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
constexpr std::string_view OTHER_SOURCES = "give --password-file FILE or --password-env NAME";

// The first line of the file, without its line end (LF or CR LF), read unbuffered so that no copy of it
// stays in a stream buffer.
std::expected<SecretText, std::string> first_line_of(const std::string& file) {
    std::ifstream in;
    in.rdbuf()->pubsetbuf(nullptr, 0);
    in.open(platform::path_from_utf8(file), std::ios::binary);
    if (!in) {
        return std::unexpected("cannot read the password file " + file);
    }
    SecretText line;
    char c = 0;
    while (in.get(c) && c != '\n') {
        if (!line.push_back(c)) {
            return std::unexpected("the first line of " + file + " is longer than " +
                                   std::to_string(SecretText::CAPACITY) + " bytes");
        }
    }
    c = 0;
    if (in.bad()) {
        return std::unexpected("cannot read the password file " + file);
    }
    if (line.view().ends_with('\r')) {
        SecretText trimmed;
        trimmed.append(line.view().substr(0, line.size() - 1));
        return trimmed;
    }
    return line;
}

std::expected<SecretText, std::string> from_environment(const std::string& name) {
    auto value = platform::secret_environment_variable(name);
    if (!value) {
        return std::unexpected("the environment variable " + name + " is not set");
    }
    return std::move(*value);
}

std::expected<SecretText, std::string> from_terminal(Confirm confirm) {
    auto first = platform::read_secret_line(PROMPT);
    if (!first) {
        return std::unexpected(first.error() + "; to read the password elsewhere, " +
                               std::string(OTHER_SOURCES));
    }
    if (confirm == Confirm::Twice) {
        auto again = platform::read_secret_line(PROMPT_AGAIN);
        if (!again) {
            return std::unexpected(again.error());
        }
        if (again->view() != first->view()) {
            return std::unexpected(std::string("the two passwords differ"));
        }
    }
    return first;
}

} // namespace

PasswordOptions password_options(const options::Given& given) {
    return {std::string(given.value(PASSWORD_FILE_OPTION.name)),
            std::string(given.value(PASSWORD_ENVIRONMENT_OPTION.name))};
}

std::expected<SecretText, std::string> read_password(const PasswordOptions& options, Confirm confirm) {
    auto password = !options.file.empty()          ? first_line_of(options.file)
                    : !options.environment.empty() ? from_environment(options.environment)
                                                   : from_terminal(confirm);
    if (password && password->empty()) {
        return std::unexpected(std::string("the password is empty"));
    }
    return password;
}

} // namespace zento::release
