#pragma once
// zento-release pack: a release folder checked, then written as a package and the manifest that names it,
// signed when a key is given, and read back as the updater will read it.

#include "common/options.h"
#include "common/version.h"
#include "release/command.h"
#include "release/compress.h"
#include "release/password.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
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

// The package's file name: the last segment of the URL's path.
std::expected<std::string, std::string> package_name(std::string_view url);

// files_to_delete: the previous release's files that the new one lacks (exact names), after the earlier
// list carried forward less the names the new release brings back; each name once, the carried ones first.
std::vector<std::string> deletions(std::span<const std::string> previous_files,
                                   std::span<const std::string> carried,
                                   std::span<const std::string> new_files);

// The manifest document, as the server answers it.
std::string manifest_text(std::string_view url, std::string_view exe,
                          std::span<const std::string> delete_names,
                          std::optional<std::string_view> signature);

// The whole command: the summary on out, warnings and failures on err; the exit code.
int run_pack(const PackOptions& options, std::ostream& out, std::ostream& err);

// The subcommand: its arguments after "pack".
int pack(std::span<const std::string> arguments);

} // namespace zento::release
