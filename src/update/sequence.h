#pragma once
// One run of the update, step by step.

#include "net/https_client.h"
#include "platform/error.h"
#include "update/close_app.h"
#include "update/delta_install.h"
#include "update/download.h"
#include "update/extract.h"
#include "update/installed_release.h"
#include "update/launch.h"
#include "update/manifest.h"
#include "update/package_signature.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace zento {

class StatusSender;

struct RunConfig {
    std::string manifest_url;
    net::Trust trust;
    // Replaces both the installation directory and the directory searched for running copies; in any form
    // (relative, with a trailing separator), run_update makes it install_dir_form first.
    std::optional<std::filesystem::path> install_dir;
    // The minisign public keys whose signature a package needs, one base64 line each; none: no signature
    // read.
    std::string package_keys;
    // The product whose releases a signed package must be: one of another is refused.
    std::string product = std::string(build_product());
};

// The installation directory could not be had: the current-directory query's error (that of the
// executable's path is dropped).
struct InstallDirFailure {
    platform::OsError current_directory;
};

// The failure of one run: that of the step that failed, which tells the step.
using UpdateFailure =
    std::variant<ManifestFailure, SignatureFailure, InstalledReleaseFailure, CloseFailure, InstallDirFailure,
                 DownloadFailure, delta::DeltaFailure, ExtractFailure, LaunchFailure>;

std::expected<void, UpdateFailure> run_update(const StatusSender& sender, const RunConfig& config);

// The one form of the installation directory that every step takes: absolute, normalised, without a trailing
// separator, as the system gives the directories of running programs. A path that cannot be made absolute
// (no current directory) is only normalised.
std::filesystem::path install_dir_form(const std::filesystem::path& dir);

// The running executable's directory, else the current directory.
std::expected<std::filesystem::path, InstallDirFailure> resolve_install_dir();

// resolve_install_dir over the system's answers: the executable's path, and the current-directory query,
// which is asked only when that path gives no directory.
std::expected<std::filesystem::path, InstallDirFailure> install_dir_from(
    const std::expected<std::filesystem::path, platform::OsError>& exe_path,
    const std::function<std::expected<std::filesystem::path, platform::OsError>()>& current_directory);

} // namespace zento
