#pragma once
// zento-release verify: offline, what an update with this manifest and package would do, checked as the
// updater checks it.

#include "common/options.h"
#include "formats/release_index.h"
#include "platform/error.h"
#include "release/index_check.h"
#include "release/package_check.h"
#include "release/patches_check.h"
#include "release/progress.h"
#include "release/release_checks.h"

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
    // The release's index; else the file the manifest's index_link names, when it is beside the package.
    std::optional<std::filesystem::path> index{};
    // The previous release, as a folder or its package, that the index's patches are applied to.
    std::optional<std::filesystem::path> previous_dir{};
    std::optional<std::filesystem::path> previous_package{};
    bool quiet = false; // no progress line on a terminal
    // Counts the entries read back and their bytes when given, and stops the check (Interrupted).
    Progress* progress = nullptr;
};

enum class VerifyError {
    Manifest,           // check: the manifest file is refused
    PackageUnreadable,  // path: the package, os_error
    KeyUnreadable,      // path: the public key file
    Signature,          // check: the signature is refused, or the package against it
    Package,            // zip: the updater's reader refuses the package
    SkippedName,        // name: an entry the Windows updater skips
    Entry,              // name: the entry, zip: the reader refuses its data
    Refused,            // refusals: what pack refuses in the names of the package's entries
    Interrupted,        // the progress said to stop
    StatementMalformed, // the package's statement file states no product and number
    StatementDiffers,   // name: the statement file's fields, which the signature does not state
    IndexUnreadable,    // path: the index
    IndexRefused,       // path: the index, index_error: why it does not parse
    IndexHash,          // path: the index, whose hash is not the one the signature binds
    Index,              // path: the index, index_check: where it does not describe the package
    PatchesUnreadable,  // path: the patches file beside the index
    Patches,            // path: the patches file, patches: the patch at fault, or the previous release's
};

struct VerifyFailure {
    VerifyError kind = VerifyError::Manifest;
    std::filesystem::path path{};
    std::string name{};
    platform::OsError os_error{};
    PackageCheckFailure check{};
    PackageZipFailure zip{};
    std::vector<Finding> refusals{};
    index::IndexError index_error{};
    IndexCheckFailure index_check{};
    PatchesCheckFailure patches{};
};

// The manifest read by the updater's code, the signature and its binding checked against the key, every
// entry decompressed with its CRC-32 checked and the names judged by the Windows rules, pack's among them;
// then the index, when there is one, against the package (and with the key against the hash signed), and
// its patches beside it, applied to the previous release when one is given.
// Prints what the update would delete, write and start on out, a warning on err; stops at the first thing the
// updater would refuse (or skip).
std::expected<void, VerifyFailure> verify_release(const VerifyOptions& options, std::ostream& out,
                                                  std::ostream& err);

// The whole command: verify_release, its failure worded on err, the progress on standard error when it is a
// terminal (unless options.quiet). The exit code; an interruption's is the one a shell expects.
int run_verify(const VerifyOptions& options, std::ostream& out, std::ostream& err);

extern const options::Command VERIFY_COMMAND;

// The subcommand: its arguments after "verify".
int verify(std::span<const std::string> arguments);

} // namespace zento::release
