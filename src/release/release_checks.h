#pragma once
// A release folder listed for packing and judged by the updater's own rules before anything is written:
// refusals for what the Windows updater would skip, could not write or would mix up, warnings where harm
// is unlikely.

#include "release/compress.h"

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zento::release {

// What a release folder holds. The entries go into the package in this order (by the bytes of their names):
// the files, and a directory entry ("name/") for each folder that holds nothing. Links are not followed.
struct ReleaseTree {
    std::vector<PackEntry> entries;
    std::vector<std::string> links;       // names of links of any kind
    std::vector<std::string> not_regular; // names of what is neither a file, a folder nor a link
    std::vector<std::string> not_utf8;    // names (shown with U+FFFD) that are not UTF-8; nothing below them
};

enum class ScanError {
    NotFolder, // root is not a folder
    Unlisted,  // root or a folder in it cannot be listed (error: why)
};

struct ScanFailure {
    ScanError kind = ScanError::NotFolder;
    std::filesystem::path root{};
    std::error_code error{};
    bool operator==(const ScanFailure&) const = default;
};

// Fails when root is not a folder or cannot be listed.
std::expected<ReleaseTree, ScanFailure> scan_release(const std::filesystem::path& root);

// The install folder that the length warning assumes, in UTF-16 units: C:\Users\ with a long account name,
// AppData\Local\Programs\ and a vendor's folder.
inline constexpr std::size_t DEEP_INSTALL_DIR_LENGTH = 120;
// MAX_PATH: 260 UTF-16 units with the terminating NUL.
inline constexpr std::size_t WINDOWS_PATH_LIMIT = 260;

enum class FindingKind {
    // Refusals.
    Link,            // a link of any kind
    NotRegular,      // neither a file nor a folder
    NotUtf8,         // a name that is not UTF-8 (shown with U+FFFD)
    Reserved,        // a device name, a trailing dot or space, a ':'
    Forbidden,       // a control character or one of \ < > " | ? *
    ShortName,       // the form of a short (8.3) name, '~' and digits before the extension, as ZENTO~1.EXE
                     // is: Windows may take it for another file's short name
    CaseClash,       // paths that are one under Windows' case rules (all of them)
    ExeNotStartable, // the file to start has a name the updater would not start
    ExeFolder,       // the file to start is a folder
    ExeMissing,      // the file to start is not in the release
    // Warnings.
    LongPath,          // a path of length UTF-16 units that passes MAX_PATH in a deep install folder
    DeletedAndShipped, // a name in files_to_delete that the release ships
};

// One finding and the paths it concerns (the file to start for the Exe kinds).
struct Finding {
    FindingKind kind = FindingKind::Link;
    std::vector<std::string> paths{};
    std::size_t length = 0; // LongPath
    bool operator==(const Finding&) const = default;
};

struct Findings {
    std::vector<Finding> refusals;
    std::vector<Finding> warnings;
};

// The refusals that the names of a release's entries ("a/b.txt", "empty/") earn by the Windows name rules:
// Reserved, Forbidden, ShortName for each path and each folder above one, CaseClash for paths that are one.
// pack judges its release folder by these and verify the package's entries.
std::vector<Finding> name_refusals(std::span<const std::string> entry_names);

// Every refusal and warning of tree with exe as the file to start and files_to_delete as the manifest will
// list them, each naming the paths concerned.
Findings check_release(const ReleaseTree& tree, std::string_view exe,
                       std::span<const std::string> files_to_delete);

} // namespace zento::release
