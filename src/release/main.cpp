// zento-release: the vendor's side of an update, from a release folder to a signed package and its manifest.
#include "common/options.h"
#include "common/text.h"
#include "common/version.h"
#include "platform/arguments.h"
#include "platform/dumps.h"
#include "release/command.h"
#include "release/keygen.h"
#include "release/pack.h"
#include "release/verify.h"

#include <array>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zento::release::Command;
namespace options = zento::options;

struct Subcommand {
    std::string_view name;
    Command run;
    const options::Command& command;
};

const std::array SUBCOMMANDS = {
    Subcommand{"keygen", zento::release::keygen, zento::release::KEYGEN_COMMAND},
    Subcommand{"pack", zento::release::pack, zento::release::PACK_COMMAND},
    Subcommand{"verify", zento::release::verify, zento::release::VERIFY_COMMAND},
};

// The program without a command: it only answers --help and --version.
const options::Command TOOL{.program = zento::release::TOOL_NAME};

// Every command's synopsis, one under the other, and the program's own.
std::string synopses() {
    std::string text;
    for (const Subcommand& subcommand : SUBCOMMANDS) {
        text += options::synopsis(subcommand.command, text.empty() ? "usage: " : "       ");
    }
    return text + "       " + std::string(zento::release::TOOL_NAME) + " --help | --version\n";
}

// The synopses, then each command's description and options.
std::string whole_help() {
    std::string text = synopses();
    for (const Subcommand& subcommand : SUBCOMMANDS) {
        const options::Command& command = subcommand.command;
        text += "\n" + options::description(command, std::string(command.program) + ":") + "\n" +
                options::option_list(command);
    }
    return text;
}

std::string command_names() {
    std::string names;
    for (std::size_t at = 0; at < SUBCOMMANDS.size(); ++at) {
        names += (at == 0                        ? ""
                  : at + 1 == SUBCOMMANDS.size() ? " or "
                                                 : ", ") +
                 std::string(SUBCOMMANDS[at].name);
    }
    return names;
}

// A command line without a known command: the whole help or the version when it asks for them, else the
// mistake and every synopsis.
int without_command(std::span<const std::string> arguments) {
    const auto line = options::parse(TOOL, arguments);
    if (line && line->request == options::Request::Help) {
        std::cout << whole_help();
        return zento::release::EXIT_OK;
    }
    if (line && line->request == options::Request::Version) {
        std::cout << zento::version_line(zento::release::TOOL_NAME) << '\n';
        return zento::release::EXIT_OK;
    }
    std::string mistake = "give a command: " + command_names();
    if (!line && !arguments.front().starts_with('-')) {
        mistake = "unknown command " + zento::shown_input(arguments.front()) + "; " + mistake;
    } else if (!line) {
        mistake = options::describe(TOOL, line.error()) + "; " + mistake;
    }
    std::cerr << zento::release::TOOL_NAME << ": " << mistake << '\n' << synopses();
    return zento::release::EXIT_USAGE;
}

} // namespace

int main(int argc, char** argv) {
    // Before any secret is read: the keys and passwords never reach a crash dump.
    if (!zento::platform::forbid_crash_dumps()) {
        std::cerr << "zento-release: warning: the system did not turn crash dumps off\n";
    }
    auto arguments = zento::platform::program_arguments(argc, argv);
    if (!arguments) {
        std::cerr << "zento-release: cannot read the arguments: "
                  << zento::platform::describe(arguments.error()) << '\n';
        return zento::release::EXIT_FAILED;
    }
    if (!arguments->empty()) {
        for (const Subcommand& subcommand : SUBCOMMANDS) {
            if (subcommand.name == arguments->front()) {
                return subcommand.run(std::span<const std::string>(*arguments).subspan(1));
            }
        }
    }
    return without_command(*arguments);
}
