#pragma once
// zento-release verify: offline, what an update with this manifest and package would do, checked as the
// updater checks it.

#include "common/options.h"
#include "platform/error.h"
#include "release/package_check.h"

#include <expected>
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

enum class VerifyError {
    Manifest,           // check: the manifest file is refused
    PackageUnreadable,  // path: the package, os_error
    KeyUnreadable,      // path: the public key file
    Signature,          // check: the signature is refused, or the package against it
    Package,            // zip: the updater's reader refuses the package
    SkippedName,        // name: an entry the Windows updater skips
    Entry,              // name: the entry, zip: the reader refuses its data
    StatementMalformed, // the package's statement file states no product and number
    StatementDiffers,   // name: the statement file's fields, which the signature does not state
};

struct VerifyFailure {
    VerifyError kind = VerifyError::Manifest;
    std::filesystem::path path{};
    std::string name{};
    platform::OsError os_error{};
    PackageCheckFailure check{};
    PackageZipFailure zip{};
};

// The manifest read by the updater's code, the signature and its binding checked against the key, every
// entry decompressed with its CRC-32 checked and its name judged by the Windows rules. Prints what the update
// would delete, write and start on out, a warning on err; stops at the first thing the updater would refuse
// (or skip).
std::expected<void, VerifyFailure> verify_release(const VerifyOptions& options, std::ostream& out,
                                                  std::ostream& err);

// The whole command: verify_release, its failure worded on err. The exit code.
int run_verify(const VerifyOptions& options, std::ostream& out, std::ostream& err);

extern const options::Command VERIFY_COMMAND;

// The subcommand: its arguments after "verify".
int verify(std::span<const std::string> arguments);

} // namespace zento::release
