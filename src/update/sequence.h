#pragma once
// One run of the update, step by step.

#include "net/https_client.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zento {

class StatusSender;

struct RunConfig {
    std::string manifest_url;
    net::Trust trust;
    // Replaces both the installation directory and the directory searched for running copies.
    std::optional<std::filesystem::path> install_dir;
};

std::expected<void, std::string> run_update(const StatusSender& sender, const RunConfig& config);

// The running executable's directory, else the current directory.
std::expected<std::filesystem::path, std::string> resolve_install_dir();

} // namespace zento
