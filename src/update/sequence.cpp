#include "update/sequence.h"

#include "catalogue/catalogue.h"
#include "common/status_channel.h"
#include "common/text.h"
#include "platform/program.h"
#include "update/delta_update.h"
#include "update/obsolete_files.h"

namespace zento {

std::filesystem::path install_dir_form(const std::filesystem::path& dir) {
    std::error_code no_current_dir;
    std::filesystem::path path = std::filesystem::absolute(dir, no_current_dir);
    if (no_current_dir) {
        path = dir;
    }
    path = path.lexically_normal();
    if (!path.has_filename() && path.has_relative_path()) {
        path = path.parent_path();
    }
    return path;
}

std::expected<std::filesystem::path, InstallDirFailure> install_dir_from(
    const std::expected<std::filesystem::path, platform::OsError>& exe_path,
    const std::function<std::expected<std::filesystem::path, platform::OsError>()>& current_directory) {
    if (exe_path && exe_path->has_parent_path()) {
        return exe_path->parent_path();
    }
    auto cwd = current_directory();
    if (!cwd) {
        return std::unexpected(InstallDirFailure{std::move(cwd.error())});
    }
    return *cwd;
}

std::expected<std::filesystem::path, InstallDirFailure> resolve_install_dir() {
    return install_dir_from(platform::current_exe_path(), &platform::current_directory);
}

namespace {
// The installation directory in its one form: the one given (made so already), else the running executable's.
std::expected<std::filesystem::path, InstallDirFailure>
install_dir_of(const std::optional<std::filesystem::path>& given) {
    if (given) {
        return *given;
    }
    auto resolved = resolve_install_dir();
    if (!resolved) {
        return resolved;
    }
    return install_dir_form(*resolved);
}

// The whole package downloaded, verified against the signature when there is one, and extracted.
std::expected<void, UpdateFailure> install_package(const StatusSender& sender, const net::HttpsClient& client,
                                                   const UpdateManifest& manifest, PackageCheck* check,
                                                   const std::filesystem::path& install_dir) {
    auto package = download_package(sender, client, manifest.download_url, check);
    if (!package) {
        return std::unexpected(std::move(package.error()));
    }
    if (check) {
        if (auto verified = check->verify(*package); !verified) {
            return std::unexpected(std::move(verified.error()));
        }
    }
    auto extracted = extract_package(sender, *package, install_dir);
    PackageBuffer().swap(*package); // the package is not needed past extraction
    if (!extracted) {
        return std::unexpected(std::move(extracted.error()));
    }
    return {};
}

// By the release index when the manifest links one (and, with keys, the signature states its hash); the
// whole package when there is none or it is no use.
std::expected<void, UpdateFailure> install_release(const StatusSender& sender, const net::HttpsClient& client,
                                                   const UpdateManifest& manifest, PackageCheck* check,
                                                   const std::filesystem::path& install_dir) {
    const std::optional<ContentHash> signed_hash = check ? check->index_hash() : std::nullopt;
    if (!manifest.index_link.empty() && (!check || signed_hash)) {
        const IndexUpdate update{manifest.index_link, manifest.download_url, signed_hash, install_dir};
        auto by_index = update_by_index(sender, client, update);
        if (!by_index) {
            return std::unexpected(std::visit([](auto& failure) { return UpdateFailure(std::move(failure)); },
                                              by_index.error()));
        }
        if (*by_index == IndexUpdateOutcome::Installed) {
            return {};
        }
    }
    return install_package(sender, client, manifest, check, install_dir);
}
} // namespace

std::expected<void, UpdateFailure> run_update(const StatusSender& sender, const RunConfig& config) {
    const net::HttpsClient client(config.trust);

    send_status(sender, std::string(text::CHECKING_VERSION), percent::CHECKING_VERSION);
    auto manifest = fetch_manifest(client, config.manifest_url);
    if (!manifest) {
        return std::unexpected(std::move(manifest.error()));
    }
    auto signature = check_signature(*manifest, config.package_keys);
    if (!signature) {
        return std::unexpected(std::move(signature.error()));
    }
    const auto given_dir = config.install_dir.transform(install_dir_form);
    // A signed release is weighed against the installed one before anything is closed: that needs the
    // install folder first.
    std::optional<std::filesystem::path> install_dir;
    if (*signature) {
        auto resolved = install_dir_of(given_dir);
        if (!resolved) {
            return std::unexpected(std::move(resolved.error()));
        }
        install_dir = std::move(*resolved);
        auto newer = check_installed_release(*install_dir, (*signature)->statement(), config.product);
        if (!newer) {
            return std::unexpected(std::move(newer.error()));
        }
    }
    send_status(sender, fill_text(text::NEW_VERSION, {shown_input(manifest->exe_name)}),
                percent::NEW_VERSION);

    if (auto closed = close_running_application(sender, given_dir); !closed) {
        return std::unexpected(std::move(closed.error()));
    }

    if (!install_dir) {
        auto resolved = install_dir_of(given_dir);
        if (!resolved) {
            return std::unexpected(std::move(resolved.error()));
        }
        install_dir = std::move(*resolved);
    }

    remove_obsolete_files(sender, *manifest, *install_dir);

    // The check, when there is one, reads the bytes where they land; it is done with them by verify.
    PackageCheck* check = *signature ? &**signature : nullptr;
    if (auto installed = install_release(sender, client, *manifest, check, *install_dir); !installed) {
        return installed;
    }

    if (auto launched = launch_application(sender, *install_dir, manifest->exe_name); !launched) {
        return std::unexpected(std::move(launched.error()));
    }
    send_status(sender, std::string(text::COMPLETED), percent::COMPLETED);
    return {};
}

} // namespace zento
