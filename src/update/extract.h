#pragma once
// Step 6: the package extracted over the installation directory.

#include "platform/platform.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace zento {

class StatusSender;

// Each entry is copied out through a buffer of this size.
inline constexpr std::size_t EXTRACT_COPY_BUFFER_SIZE = 8 * 1024;

// The clock and the pause of the retry on a locked output file.
struct RetryClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
};

// steady_clock, and a sleep of the calling thread.
RetryClock system_retry_clock();

// Creates path for writing, truncating an existing file. While the file is locked by someone else, tries
// again every 400 ms until 60 s have passed since the first attempt; any other error is returned at once.
std::expected<platform::OutputFile, platform::OsError>
create_output_file(const std::filesystem::path& path, bool executable, const RetryClock& clock);

std::expected<void, std::string> extract_package(const StatusSender& sender,
                                                 std::span<const std::uint8_t> package,
                                                 const std::filesystem::path& install_dir);

std::expected<void, std::string> extract_package(const StatusSender& sender,
                                                 std::span<const std::uint8_t> package,
                                                 const std::filesystem::path& install_dir,
                                                 const RetryClock& clock);

} // namespace zento
