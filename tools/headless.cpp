// zento-headless: one update run without a window, every status printed as one line.
//   zento-headless --manifest-url URL [--ca-file PEM] [--install-dir DIR]
#include "common/status_channel.h"
#include "common/text.h"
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

constexpr std::string_view USAGE =
    "usage: zento-headless --manifest-url URL [--ca-file PEM] [--install-dir DIR]";

std::expected<zento::RunConfig, std::string> parse_arguments(const std::vector<std::string>& arguments) {
    zento::RunConfig config;
    config.package_keys.assign(zento::headless::package_keys.begin(), zento::headless::package_keys.end());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (i + 1 >= arguments.size()) {
            return std::unexpected("missing value for " + option);
        }
        const std::string& value = arguments[++i];
        if (option == "--manifest-url") {
            config.manifest_url = value;
        } else if (option == "--ca-file") {
            auto pem = zento::read_whole_file(zento::platform::path_from_utf8(value));
            if (!pem) {
                return std::unexpected("cannot read " + value);
            }
            config.trust.extra_roots_pem.append(pem->begin(), pem->end());
        } else if (option == "--install-dir") {
            config.install_dir = zento::platform::path_from_utf8(value);
        } else {
            return std::unexpected("unknown option " + option);
        }
    }
    if (config.manifest_url.empty()) {
        return std::unexpected("--manifest-url is required");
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
        return 2;
    }
    auto config = parse_arguments(*arguments);
    if (!config) {
        std::cerr << config.error() << '\n' << USAGE << '\n';
        return 2;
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
