#pragma once
// Step 6: the package extracted over the installation directory.

#include "common/clock.h"
#include "platform/error.h"
#include "platform/files.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace zento {

class StatusSender;

// Each entry is copied out through a buffer of this size.
inline constexpr std::size_t EXTRACT_COPY_BUFFER_SIZE = 8 * 1024;

// Creates the file name in directory for writing, truncating an existing file (platform::Directory's
// create_file_once). While the file is locked by someone else, tries again every 400 ms until 60 s have
// passed since the first attempt; any other error is returned at once.
std::expected<platform::OutputFile, platform::OsError>
create_output_file(const platform::Directory& directory, const std::filesystem::path& name, bool executable,
                   Clock& clock);

std::expected<void, std::string> extract_package(const StatusSender& sender,
                                                 std::span<const std::uint8_t> package,
                                                 const std::filesystem::path& install_dir);

std::expected<void, std::string> extract_package(const StatusSender& sender,
                                                 std::span<const std::uint8_t> package,
                                                 const std::filesystem::path& install_dir, Clock& clock);

} // namespace zento
