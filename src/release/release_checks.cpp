/*
 * Scans a release folder into a sorted list of entries, then judges their names by the rules of
 * Windows and of the updater. The walk sets aside links, items that are neither file nor folder
 * and names that are not UTF-8 in lists of their own; only a root that is no folder or a folder
 * that cannot be listed makes the scan fail. check_release turns those lists and the entries into
 * refusals and warnings. name_refusals needs nothing but names, so it also works without a scanned
 * tree.
 */
#include "release/release_checks.h"

#include "common/utf8.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "update/path_containment.h"

#include <algorithm>
#include <map>
#include <set>

namespace zento::release {
namespace {

namespace fs = std::filesystem;

// Unix modes in octal: the low three digits are the permissions, the ones above them the file
// type, 0100000 for a regular file and 040000 for a folder.
constexpr std::uint32_t REGULAR_FILE_MODE = 0100644;
constexpr std::uint32_t EXECUTABLE_FILE_MODE = 0100755;
constexpr std::uint32_t DIRECTORY_MODE = 040755;

// Besides the control characters, what Windows refuses in a file name (':' is among the reserved names'
// rule); "\" would become a level of its own in the updater.
constexpr std::string_view WINDOWS_FORBIDDEN = "<>\"|?*\\";

// The name's UTF-8 text, or nullopt when it has none that names it.
std::optional<std::string> utf8_name(const fs::path& component) {
    std::string text = platform::path_to_utf8(component);
    // The conversion back also refuses a name whose text is valid UTF-8 but leads to another path.
    if (!is_valid_utf8(text) || platform::path_from_utf8(text) != component) {
        return std::nullopt;
    }
    return text;
}

// "a/b/c" gives "a/b", and "a" gives the empty string, which ends the climb in all_paths.
std::string parent_of(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash));
}

std::string_view last_component(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Entries for empty folders end in "/", while paths are compared without it.
std::string without_slash(std::string_view name) {
    return std::string(name.ends_with('/') ? name.substr(0, name.size() - 1) : name);
}

// Every path once: each entry and each folder above one.
std::set<std::string> all_paths(std::span<const std::string> entry_names) {
    std::set<std::string> paths;
    for (const std::string& name : entry_names) {
        for (std::string path = without_slash(name); !path.empty(); path = parent_of(path)) {
            // A path already in the set brought its parents with it, so the climb can stop. After
            // "a/b/c", the name "a/b/d" adds itself and stops at "a/b".
            if (!paths.insert(path).second) {
                break;
            }
        }
    }
    return paths;
}

bool forbidden_character(std::string_view component) {
    return std::ranges::any_of(component, [](char c) {
        // Without the cast, the bytes of non-ASCII characters would be negative where char is
        // signed and would count as control characters.
        return static_cast<unsigned char>(c) < 0x20 || WINDOWS_FORBIDDEN.contains(c);
    });
}

// A short name as Windows makes them: the stem (before the last dot) ends in '~' and one or more digits.
bool short_name_form(std::string_view component) {
    // Without a dot, rfind gives npos and the whole component is the stem. "PROGRA~1.TXT" has the
    // stem "PROGRA~1": its last non-digit is the "~" at index 6, and 7 < 8 leaves a digit after
    // it. "name~" fails for want of a digit, "a~b1" because its last non-digit is "b".
    const std::string_view stem = component.substr(0, component.rfind('.'));
    const std::size_t digits = stem.find_last_not_of("0123456789");
    return digits != std::string_view::npos && digits + 1 < stem.size() && stem[digits] == '~';
}

// Since paths holds each folder once, a badly named folder is reported once and not for each file
// below it. One path can still get several findings, as the three tests are independent.
void check_names(const std::set<std::string>& paths, std::vector<Finding>& refusals) {
    for (const std::string& path : paths) {
        const std::string_view component = last_component(path);
        if (windows_reserved_name(component)) {
            refusals.push_back({FindingKind::Reserved, {path}});
        }
        if (forbidden_character(component)) {
            refusals.push_back({FindingKind::Forbidden, {path}});
        }
        if (short_name_form(component)) {
            refusals.push_back({FindingKind::ShortName, {path}});
        }
    }
}

// Folders take part as well: "Data/a" and "data/b" clash through "Data" and "data", although the
// files themselves differ. Each group of clashing paths makes one finding that lists them all.
void check_case(const std::set<std::string>& paths, std::vector<Finding>& refusals) {
    std::map<std::string, std::vector<std::string>> by_key;
    for (const std::string& path : paths) {
        by_key[platform::windows_case_key(path)].push_back(path);
    }
    for (const auto& [key, same] : by_key) {
        if (same.size() > 1) {
            refusals.push_back({FindingKind::CaseClash, same});
        }
    }
}

// The name as the updater resolves it inside the install folder, levels joined by "/".
std::optional<std::string> resolved(std::string_view name) {
    const auto relative = relative_inside(name, NameRules::Windows);
    if (!relative) {
        return std::nullopt;
    }
    std::string joined;
    // Iterating a path yields its components, so the result is free of the platform's separator
    // and can be compared with entry names.
    for (const fs::path& part : *relative) {
        joined += (joined.empty() ? "" : "/") + platform::path_to_utf8(part);
    }
    return joined;
}

void check_exe(const ReleaseTree& tree, const std::set<std::string>& paths, std::string_view exe,
               Findings& findings) {
    const auto name = resolved(exe);
    if (!name || name->empty() || forbidden_character(*name)) {
        findings.refusals.push_back({FindingKind::ExeNotStartable, {std::string(exe)}});
        return;
    }
    // The match is exact, case included. The entry "bin/" of an empty folder does not equal "bin",
    // but paths holds "bin", so naming it gives ExeFolder below and not ExeMissing.
    if (std::ranges::find(tree.entries, *name, &PackEntry::name) != tree.entries.end()) {
        return;
    }
    findings.refusals.push_back(
        {paths.contains(*name) ? FindingKind::ExeFolder : FindingKind::ExeMissing, {std::string(exe)}});
}

// Windows path limits count UTF-16 units, not bytes. A code point above U+FFFF takes a surrogate
// pair: U+00E9 counts 1 and U+1F600 counts 2, though they are 2 and 4 bytes long in UTF-8.
std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (auto bytes = utf8_bytes(text); !bytes.empty();) {
        const Utf8Sequence sequence = decode_utf8(bytes);
        units += sequence.code_point > 0xFFFF ? 2 : 1;
        bytes = bytes.subspan(sequence.length);
    }
    return units;
}

void check_lengths(const ReleaseTree& tree, Findings& findings) {
    for (const PackEntry& entry : tree.entries) {
        const std::string path = without_slash(entry.name);
        const std::size_t length = utf16_length(path);
        // The folder, a separator, the path and the terminating NUL.
        if (DEEP_INSTALL_DIR_LENGTH + 1 + length + 1 > WINDOWS_PATH_LIMIT) {
            findings.warnings.push_back({FindingKind::LongPath, {path}, length});
        }
    }
}

void check_deletions(const ReleaseTree& tree, std::span<const std::string> files_to_delete,
                     Findings& findings) {
    // Both sides are reduced to the Windows case key, so deleting "App.dll" is noticed when
    // "app.dll" is shipped. A name that does not resolve inside the install folder yields no
    // warning here.
    std::set<std::string> shipped;
    for (const PackEntry& entry : tree.entries) {
        shipped.insert(platform::windows_case_key(without_slash(entry.name)));
    }
    for (const std::string& name : files_to_delete) {
        const auto inside = resolved(name);
        if (inside && shipped.contains(platform::windows_case_key(*inside))) {
            findings.warnings.push_back({FindingKind::DeletedAndShipped, {name}});
        }
    }
}

struct Scan {
    ReleaseTree tree;
    std::map<std::string, bool> folders; // name -> whether anything lies in it
};

using EntryType = platform::Directory::EntryType;

// The entry's name in the package: its levels below the root, joined by "/"; false when one is not UTF-8.
std::pair<std::string, bool> entry_name(const fs::path& relative) {
    std::string name;
    bool valid = true;
    for (const fs::path& part : relative) {
        const auto text = utf8_name(part);
        valid = valid && text.has_value();
        // A component that is not UTF-8 still goes into the name, so that the caller can report
        // which entry it was.
        name += (name.empty() ? "" : "/") + (text ? *text : platform::path_to_utf8(part));
    }
    return {std::move(name), valid};
}

// One entry met in the walk, named by its levels below the root (relative); true: a folder to go into.
bool take(Scan& scan, const fs::path& root, const fs::path& relative,
          const platform::Directory::ListedEntry& item) {
    const auto [name, valid] = entry_name(relative);
    const std::string parent = parent_of(name);
    // Done before the name and type are judged: a link or a refused name fills its folder too,
    // which then is not packed as an empty one. The root has no name and is not recorded, so an
    // empty root yields no entry.
    if (!parent.empty()) {
        scan.folders[parent] = true;
    }
    if (!valid) {
        scan.tree.not_utf8.push_back(lossy_utf8(utf8_bytes(name)));
        return false;
    }
    switch (item.type) {
    case EntryType::Link:
        scan.tree.links.push_back(name);
        return false;
    case EntryType::Folder:
        scan.folders.try_emplace(name, false);
        return true;
    case EntryType::File:
        scan.tree.entries.push_back({name, root / relative, item.size,
                                     item.executable ? EXECUTABLE_FILE_MODE : REGULAR_FILE_MODE,
                                     item.identity});
        return false;
    case EntryType::Missing:
    case EntryType::Other:
        break;
    }
    scan.tree.not_regular.push_back(name);
    return false;
}

std::unexpected<ScanFailure> unlisted(const fs::path& root, const platform::OsError& error) {
    return std::unexpected(ScanFailure{
        ScanError::Unlisted, root, std::error_code(static_cast<int>(error.code), std::system_category())});
}

// Every folder from the root down, each reached from the one above it and never through a link; a folder
// that became a link since it was listed is one of the tree's links.
std::expected<void, ScanFailure> walk(const fs::path& root, Scan& scan) {
    auto directory = platform::Directory::open(root);
    if (!directory) {
        return unlisted(root, directory.error());
    }
    // The empty path stands for the root itself. Taking from the back makes this a stack, so
    // entries are met in no useful order until scan_release sorts them.
    std::vector<fs::path> pending{fs::path()};
    while (!pending.empty()) {
        const fs::path relative = std::move(pending.back());
        pending.pop_back();
        const auto moved = directory->move_to(relative, false);
        if (!moved) {
            return unlisted(root / relative, moved.error());
        }
        // take has already recorded this name as an empty folder. Without the erase it would be
        // packed as one besides being listed as a link.
        if (!*moved) {
            const std::string name = entry_name(relative).first;
            scan.folders.erase(name);
            scan.tree.links.push_back(name);
            continue;
        }
        const auto listed = directory->list();
        if (!listed) {
            return unlisted(root / relative, listed.error());
        }
        for (const platform::Directory::ListedEntry& item : *listed) {
            if (take(scan, root, relative / item.name, item)) {
                pending.push_back(relative / item.name);
            }
        }
    }
    return {};
}

} // namespace

std::expected<ReleaseTree, ScanFailure> scan_release(const fs::path& root) {
    if (platform::file_kind(root) != platform::FileKind::Directory) {
        return std::unexpected(ScanFailure{ScanError::NotFolder, root});
    }
    Scan scan;
    if (auto walked = walk(root, scan); !walked) {
        return std::unexpected(std::move(walked.error()));
    }
    for (const auto& [name, holds] : scan.folders) {
        // Only an empty folder needs an entry: "logs" with nothing in it becomes "logs/", while
        // "bin" follows from "bin/app".
        if (!holds) {
            scan.tree.entries.push_back({name + "/", {}, 0, DIRECTORY_MODE});
        }
    }
    // Sorted after the folders are added, so that the order depends on the names alone and not on
    // how the system lists a folder.
    std::ranges::sort(scan.tree.entries, {}, &PackEntry::name);
    for (auto* names : {&scan.tree.links, &scan.tree.not_regular, &scan.tree.not_utf8}) {
        std::ranges::sort(*names);
    }
    // The explicit move is needed because a member of a local object is not moved from by a plain
    // return.
    return std::move(scan.tree);
}

std::vector<Finding> name_refusals(std::span<const std::string> entry_names) {
    const std::set<std::string> paths = all_paths(entry_names);
    std::vector<Finding> refusals;
    check_names(paths, refusals);
    check_case(paths, refusals);
    return refusals;
}

Findings check_release(const ReleaseTree& tree, std::string_view exe,
                       std::span<const std::string> files_to_delete) {
    Findings findings;
    // The names set aside by the scan are not among tree.entries, so the name checks below do not
    // see them and this is their only report.
    for (const auto& [names, kind] :
         {std::pair{&tree.links, FindingKind::Link}, std::pair{&tree.not_regular, FindingKind::NotRegular},
          std::pair{&tree.not_utf8, FindingKind::NotUtf8}}) {
        for (const std::string& name : *names) {
            findings.refusals.push_back({kind, {name}});
        }
    }
    std::vector<std::string> names;
    for (const PackEntry& entry : tree.entries) {
        names.push_back(entry.name);
    }
    std::ranges::move(name_refusals(names), std::back_inserter(findings.refusals));
    // check_exe needs the folders as well as the entries, to tell an exe that names a folder from
    // one that is missing.
    const std::set<std::string> paths = all_paths(names);
    check_exe(tree, paths, exe, findings);
    check_lengths(tree, findings);
    check_deletions(tree, files_to_delete, findings);
    return findings;
}

} // namespace zento::release
