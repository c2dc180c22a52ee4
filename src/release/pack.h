#pragma once
// zento-release pack: a release folder checked, then written as a package and the manifest that names it,
// signed when a key is given, and read back as the updater will read it.

#include "common/options.h"
#include "common/version.h"
#include "platform/error.h"
#include "release/command.h"
#include "release/compress.h"
#include "release/package_check.h"
#include "release/password.h"
#include "release/release_checks.h"
#include "release/signing_key.h"
#include "signature/signer.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace zento::release {

inline constexpr std::string_view MANIFEST_NAME = "manifest.json";

struct PackOptions {
    std::filesystem::path new_dir;
    std::string url;
    std::string exe = "Zento.exe";
    std::optional<std::filesystem::path> previous_dir;
    std::optional<std::filesystem::path> previous_package;
    std::optional<std::filesystem::path> previous_manifest;
    std::optional<std::filesystem::path> key;
    PasswordOptions password;
    Method method = Method::Zstd;
    std::filesystem::path out_dir;
    unsigned threads = 0; // 0: one per core
    // The tool's version line, recorded in the signature (release/made_by.h).
    std::string maker = version_line(TOOL_NAME);
};

// The command line of pack, and the options it gives.
extern const options::Command PACK_COMMAND;
PackOptions pack_options(const options::Given& given);

enum class PackError {
    // Before anything is written.
    Url,                       // name: the --url whose path ends in no file name for the package
    SourceDateEpoch,           // name: SOURCE_DATE_EPOCH's value, not a number of seconds
    OutInNew,                  // path: --out, which lies in other: --new
    NewRelease,                // cause ScanFailure: --new
    PreviousRelease,           // cause ScanFailure: --previous
    PreviousPackageUnreadable, // path: --previous-package
    PreviousPackage,           // path: --previous-package, cause PackageZipFailure
    PreviousManifest,          // cause PackageCheckFailure: --previous-manifest
    Key,                       // cause SigningKeyFailure: --key
    Refused,                   // count: the refusals of the release's checks
    // Once the output folder is touched; nothing is left in it but with ManifestRename.
    OutFolder,         // path: --out, error
    PartialNotFile,    // path: a partial file's name, taken by a link or what is no plain file: left alone
    Create,            // path: a partial file that cannot be made, os_error
    PartialReplaced,   // path: a partial file whose name leads to another file than the one written
    Write,             // detail: the ZIP writer's words
    Compress,          // cause CompressFailure
    ReadBack,          // path: the package written, os_error
    Sign,              // cause minisign::SignerFailure
    ManifestUnwritten, // path: the manifest's partial file
    PackageRefused,    // cause PackageZipFailure: the updater's reader refuses the package written
    EntryCount,        // count: the package's entries, expected: the release's
    EntryHeader,       // name: the entry whose name or mode differs
    EntryRead,         // name: the entry, cause PackageZipFailure
    EntryDiffers,      // name: the entry, path: its source file
    EntryShorter,      // name: the entry, path: its source file, which holds more
    ManifestReadBack,  // cause ManifestFailure: the updater refuses the manifest written
    ManifestDiffers,   // the manifest read back names other instructions
    SignatureReadBack, // cause PackageCheckFailure: the signature does not verify as the updater checks it
    Rename,            // path to other, error: nothing is in place
    ManifestRename,    // path to other, error: the package is in place at placed, the manifest is not
};

using PackCause =
    std::variant<std::monostate, ScanFailure, CompressFailure, SigningKeyFailure, minisign::SignerFailure,
                 PackageZipFailure, PackageCheckFailure, ManifestFailure>;

struct PackFailure {
    PackError kind = PackError::Url;
    std::filesystem::path path{};
    std::filesystem::path other{};
    std::filesystem::path placed{};
    std::string name{};
    std::string detail{}; // Write
    std::uint64_t count = 0;
    std::uint64_t expected = 0;
    std::error_code error{};
    platform::OsError os_error{};
    PackCause cause{};
};

// The package's file name: the last segment of the URL's path; nullopt when that is no name for a file in
// the output folder beside the manifest.
std::optional<std::string> package_name(std::string_view url);

// files_to_delete: the previous release's files that the new one lacks (exact names), after the earlier
// list carried forward less the names the new release brings back; each name once, the carried ones first.
std::vector<std::string> deletions(std::span<const std::string> previous_files,
                                   std::span<const std::string> carried,
                                   std::span<const std::string> new_files);

// The manifest document, as the server answers it.
std::string manifest_text(std::string_view url, std::string_view exe,
                          std::span<const std::string> delete_names,
                          std::optional<std::string_view> signature);

// What a pack wrote, for its summary.
struct Packed {
    std::filesystem::path package{};
    std::size_t files = 0;
    std::uint64_t bytes_in = 0;
    std::uint64_t bytes_out = 0;
    std::size_t deletions = 0;
    std::optional<std::string> key_id{};         // with a key
    std::optional<std::string> maker{};          // the tool, as the signature written names it
    std::optional<std::string> previous_maker{}; // the tool that made --previous-manifest, as it says
};

// The package and its manifest written into options.out_dir, signed with options.key when given, and read
// back. findings holds what the release's checks found once they have run (a refusal fails with Refused).
std::expected<Packed, PackFailure> pack_release(const PackOptions& options, Findings& findings);

// The whole command: the summary on out, warnings and failures on err; the exit code.
int run_pack(const PackOptions& options, std::ostream& out, std::ostream& err);

// The subcommand: its arguments after "pack".
int pack(std::span<const std::string> arguments);

} // namespace zento::release
