// zento-release: the vendor's side of an update, from a release folder to a signed package and its manifest.
#include "platform/arguments.h"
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

struct Subcommand {
    std::string_view name;
    Command run;
};

constexpr std::array SUBCOMMANDS = {
    Subcommand{"keygen", zento::release::keygen},
    Subcommand{"pack", zento::release::pack},
    Subcommand{"verify", zento::release::verify},
};

constexpr std::string_view USAGE =
    "usage: zento-release keygen --out DIR [--unencrypted] [--password-file FILE | --password-env NAME]\n"
    "       zento-release pack --new DIR --url URL [--exe NAME] [--previous DIR | --previous-package ZIP]\n"
    "                          [--previous-manifest FILE] [--key SECRET] [--method zstd|deflate|store]\n"
    "                          [--password-file FILE | --password-env NAME] --out DIR\n"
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
