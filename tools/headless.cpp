// zento-headless: one update run without a window, every status printed as one line.
//   zento-headless --manifest-url URL [--ca-file PEM]... [--install-dir DIR]
#include "common/options.h"
#include "common/status_channel.h"
#include "common/text.h"
#include "common/version.h"
#include "common/whole_file.h"
#include "common/worker.h"
#include "platform/arguments.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "update/failure_text.h"
#include "update/sequence.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <span>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace zento::headless {
// The minisign public keys this build of the runner requires a package's signature by; none: no signature
// read.
extern const std::span<const unsigned char> package_keys;
} // namespace zento::headless

namespace {

// How long statuses gather before they are printed together: the worker's sends wake this thread no more
// often than this.
constexpr std::chrono::milliseconds PRINT_PAUSE{10};

constexpr zento::options::Option OPTIONS[] = {
    {.name = "--manifest-url", .value = "URL", .about = "where the manifest is asked for", .required = true},
    {.name = "--ca-file",
     .value = "PEM",
     .about = "roots trusted besides the built-in ones; may be given again",
     .repeatable = true},
    {.name = "--install-dir", .value = "DIR", .about = "the install folder (else the runner's own folder)"},
};

const zento::options::Command COMMAND{
    .program = "zento-headless",
    .summary = "Runs one update without a window. Prints each status as a line, progress<TAB>{percent}<TAB>"
               "{text}, then finished or failed<TAB>{text}; exits 0 when it finished, 1 when it failed.",
    .options = OPTIONS,
};

// The run the options ask for; a CA file that cannot be read fails with its words.
std::expected<zento::RunConfig, std::string> run_config(const zento::options::Given& given) {
    zento::RunConfig config;
    config.package_keys.assign(zento::headless::package_keys.begin(), zento::headless::package_keys.end());
    config.manifest_url = given.value("--manifest-url");
    for (const std::string_view ca_file : given.values("--ca-file")) {
        auto pem = zento::read_whole_file(zento::platform::path_from_utf8(ca_file));
        if (!pem) {
            return std::unexpected("cannot read " + std::string(ca_file));
        }
        config.trust.extra_roots_pem.append(pem->begin(), pem->end());
    }
    if (given.has("--install-dir")) {
        config.install_dir = zento::platform::path_from_utf8(given.value("--install-dir"));
    }
    return config;
}

// Prints one message, left in the stream's buffer; returns the exit code once the run has ended.
std::optional<int> print_status(const zento::UpdateStatus& status) {
    if (const auto* progress = std::get_if<zento::Progress>(&status)) {
        std::cout << "progress\t" << zento::fixed_decimal(progress->percent, 1) << '\t' << progress->text
                  << '\n';
        return std::nullopt;
    }
    if (std::holds_alternative<zento::Finished>(status)) {
        std::cout << "finished\n";
        return 0;
    }
    std::cout << "failed\t" << std::get<zento::Failed>(status).text << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const auto arguments = zento::platform::program_arguments(argc, argv);
    if (!arguments) {
        std::cerr << zento::platform::describe(arguments.error()) << '\n';
        return zento::options::EXIT_USAGE;
    }
    const auto line = zento::options::parse(COMMAND, *arguments);
    if (const auto answer = zento::options::answer(COMMAND, line, zento::version_line(COMMAND.program),
                                                   std::cout, std::cerr)) {
        return *answer;
    }
    auto config = run_config(line->given);
    if (!config) {
        zento::options::print_mistake(COMMAND, config.error(), std::cerr);
        return zento::options::EXIT_USAGE;
    }
    auto [sender, receiver] = zento::make_status_channel();
    std::thread worker([&, sender = std::move(sender)]() mutable {
        zento::run_worker(zento::worded_update(*config), std::move(sender), [] {});
    });
    int exit_code = 1;
    for (auto batch = receiver.receive_all(PRINT_PAUSE); !batch.empty();
         batch = receiver.receive_all(PRINT_PAUSE)) {
        for (const auto& status : batch) {
            if (auto code = print_status(status)) {
                exit_code = *code;
            }
        }
        std::cout << std::flush;
    }
    worker.join();
    return exit_code;
}
