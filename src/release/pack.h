#pragma once
// zento-release pack: a release folder checked, then written as a package and the manifest that names it,
// signed when a key is given, and read back as the updater will read it.

#include "common/options.h"
#include "common/version.h"
#include "platform/error.h"
#include "release/command.h"
#include "release/compress.h"
#include "release/index_check.h"
#include "release/package_check.h"
#include "release/password.h"
#include "release/previous_manifest.h"
#include "release/progress.h"
#include "release/release_checks.h"
#include "release/signing_key.h"
#include "signature/release_statement.h"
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
    std::vector<std::filesystem::path> previous_keys; // public keys besides --key's that may have signed it
    std::optional<std::filesystem::path> key;
    std::string product = std::string(minisign::DEFAULT_PRODUCT);
    std::optional<std::string> number; // as given; else one more than --previous-manifest's, else 1
    PasswordOptions password;
    Method method = Method::Zstd;
    std::filesystem::path out_dir;
    unsigned threads = 0; // 0: one per core
    bool quiet = false;   // no progress line on a terminal
    // Counts each phase's files and bytes when given, and stops the pack (Interrupted) when it says so.
    Progress* progress = nullptr;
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
    Product,                   // name: the --product given, no product id
    Number,                    // name: the --number given, no release number
    NumberNotAbove,            // count: the release's number, expected: --previous-manifest's, not below it
    StatementShipped,          // name: the release's file of the name of the statement file
    OutInNew,                  // path: --out, which lies in other: --new
    NewRelease,                // cause ScanFailure: --new
    PreviousRelease,           // cause ScanFailure: --previous
    PreviousPackageUnreadable, // path: --previous-package
    PreviousPackage,           // path: --previous-package, cause PackageZipFailure
    PreviousManifest,          // path: --previous-manifest, cause PreviousManifestFailure
    Key,                       // cause SigningKeyFailure: --key
    Refused,                   // count: the refusals of the release's checks
    Interrupted,               // the progress said to stop, before the files were renamed into place
    // Once the output folder is touched; nothing is left in it but with ManifestRename (and the folders
    // made for it are removed again).
    OutFolder,         // path: --out, error
    PartialNotFile,    // path: a partial file's name, taken by a link or what is no plain file: left alone
    Create,            // path: a partial file that cannot be made, os_error
    PartialReplaced,   // path: a partial file whose name leads to another file than the one written
    Write,             // detail: the ZIP writer's words
    Compress,          // cause CompressFailure
    ReadBack,          // path: the package written, os_error
    Sign,              // cause minisign::SignerFailure
    ManifestUnwritten, // path: the manifest's partial file
    IndexUnwritten,    // path: the index's partial file
    IndexReadBack,     // cause index::IndexError: the index written does not parse
    IndexDiffers,      // the index read back says other than what was written
    IndexCheck,        // cause IndexCheckFailure: the index does not describe the package written
    PreviousFile,      // name: the previous release's file, cause CompressFailure or PackageZipFailure
    Patch,             // name: the entry whose patch cannot be made or does not give it back, detail: why
    PatchesUnwritten,  // path: the patches file's partial file, os_error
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
                 PackageZipFailure, PackageCheckFailure, ManifestFailure, PreviousManifestFailure,
                 index::IndexError, IndexCheckFailure>;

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

// The link of a file beside the package: url with the last segment of its path replaced by name, any
// query or fragment dropped.
std::string link_beside(std::string_view url, std::string_view name);

// The manifest document, as the server answers it; index_link only when not empty.
std::string manifest_text(std::string_view url, std::string_view exe,
                          std::span<const std::string> delete_names,
                          std::optional<std::string_view> signature, std::string_view index_link = {});

// --previous-manifest, when given, read and its signature checked against the public key of key (the key
// that signs this release) and those of --previous-key; nullopt when none is given.
std::expected<std::optional<PreviousManifest>, PackFailure>
verified_previous_manifest(const PackOptions& options, const std::optional<minisign::SecretKey>& key);

// What a pack wrote, for its summary.
struct Packed {
    std::filesystem::path package{};
    std::size_t files = 0;
    std::uint64_t bytes_in = 0;
    std::uint64_t bytes_out = 0;
    std::size_t deletions = 0;
    std::vector<std::string> carried{};          // the deletions carried from --previous-manifest
    std::optional<std::string> key_id{};         // with a key
    std::optional<std::string> maker{};          // the tool, as the signature written names it
    std::optional<std::string> previous_maker{}; // the tool that made --previous-manifest, as it says
    std::size_t patches = 0;                     // kept, in "<package>.patches"
    std::uint64_t patch_bytes = 0;
    minisign::ReleaseStatement statement{};
};

// The package, its index ("<package>.index") and its manifest written into options.out_dir, signed with
// options.key when given, and read back. findings holds what the release's checks found once they have run (a
// refusal fails with Refused).
std::expected<Packed, PackFailure> pack_release(const PackOptions& options, Findings& findings);

// The whole command: the summary on out, warnings and failures on err, the progress on standard error when
// it is a terminal (unless options.quiet); the exit code. An interruption (Ctrl+C) stops the pack with the
// output folder as it was and the exit code a shell expects of it.
int run_pack(const PackOptions& options, std::ostream& out, std::ostream& err);

// The subcommand: its arguments after "pack".
int pack(std::span<const std::string> arguments);

} // namespace zento::release
