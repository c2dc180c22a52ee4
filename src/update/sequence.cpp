#include "update/sequence.h"

#include "common/status_channel.h"
#include "common/text.h"
#include "platform/error.h"
#include "platform/program.h"
#include "update/catalogue.h"
#include "update/close_app.h"
#include "update/download.h"
#include "update/extract.h"
#include "update/launch.h"
#include "update/manifest.h"
#include "update/obsolete_files.h"

namespace zento {

std::expected<std::filesystem::path, std::string> install_dir_from(
    const std::expected<std::filesystem::path, platform::OsError>& exe_path,
    const std::function<std::expected<std::filesystem::path, platform::OsError>()>& current_directory) {
    if (exe_path && exe_path->has_parent_path()) {
        return exe_path->parent_path();
    }
    auto cwd = current_directory();
    if (!cwd) {
        return std::unexpected(platform::describe(cwd.error()));
    }
    return *cwd;
}

std::expected<std::filesystem::path, std::string> resolve_install_dir() {
    return install_dir_from(platform::current_exe_path(), &platform::current_directory);
}

std::expected<void, std::string> run_update(const StatusSender& sender, const RunConfig& config) {
    const net::HttpsClient client(config.trust);

    send_status(sender, std::string(text::CHECKING_VERSION), percent::CHECKING_VERSION);
    auto manifest = fetch_manifest(client, config.manifest_url);
    if (!manifest) {
        return std::unexpected(std::move(manifest.error()));
    }
    send_status(sender, fill_text(text::NEW_VERSION, {shown_input(manifest->exe_name)}),
                percent::NEW_VERSION);

    if (auto closed = close_running_application(sender, config.install_dir); !closed) {
        return closed;
    }

    std::filesystem::path install_dir;
    if (config.install_dir) {
        install_dir = *config.install_dir;
    } else {
        auto resolved = resolve_install_dir();
        if (!resolved) {
            return std::unexpected(std::move(resolved.error()));
        }
        install_dir = std::move(*resolved);
    }

    remove_obsolete_files(sender, *manifest, install_dir);

    auto package = download_package(sender, client, manifest->download_url);
    if (!package) {
        return std::unexpected(std::move(package.error()));
    }
    auto extracted = extract_package(sender, *package, install_dir);
    PackageBuffer().swap(*package); // the package is not needed past extraction
    if (!extracted) {
        return extracted;
    }

    if (auto launched = launch_application(sender, install_dir, manifest->exe_name); !launched) {
        return launched;
    }
    send_status(sender, std::string(text::COMPLETED), percent::COMPLETED);
    return {};
}

} // namespace zento
