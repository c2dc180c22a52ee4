// zento-release: the vendor's side of an update, from a release folder to a signed package and its manifest.
#include "platform/arguments.h"
#include "release/command.h"
#include "release/keygen.h"

#include <array>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zento::release::Command;

struct Subcommand {
    std::string_view name;
    Command run;
};

int not_built_yet(std::span<const std::string>) {
    std::cerr << "zento-release: this command is not built yet\n";
    return zento::release::EXIT_FAILED;
}

constexpr std::array SUBCOMMANDS = {
    Subcommand{"keygen", zento::release::keygen},
    Subcommand{"pack", not_built_yet},
    Subcommand{"verify", not_built_yet},
};

constexpr std::string_view USAGE =
    "usage: zento-release keygen --out DIR [--unencrypted] [--password-file FILE | --password-env NAME]\n"
    "       zento-release pack --new DIR --url URL --out DIR [options]\n"
    "       zento-release verify --manifest FILE --package FILE [--key PUB]\n";

} // namespace

int main(int argc, char** argv) {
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
    std::cerr << USAGE;
    return zento::release::EXIT_USAGE;
}
