#pragma once
// zento-release verify: offline, what an update with this manifest and package would do, checked as the
// updater checks it.

#include "common/options.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace zento::release {

struct VerifyOptions {
    std::filesystem::path manifest;
    std::filesystem::path package;
    std::optional<std::filesystem::path> key; // a minisign public key file
};

// The manifest read by the updater's code, the signature and its binding checked against the key, every
// entry decompressed with its CRC-32 checked and its name judged by the Windows rules. Prints what the update
// would delete, write and start on out; stops at the first thing the updater would refuse (or skip), with
// its text on err. The exit code.
int run_verify(const VerifyOptions& options, std::ostream& out, std::ostream& err);

extern const options::Command VERIFY_COMMAND;

// The subcommand: its arguments after "verify".
int verify(std::span<const std::string> arguments);

} // namespace zento::release
