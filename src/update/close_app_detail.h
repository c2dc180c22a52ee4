#pragma once
// The search and the wait of close_app.h over an exchangeable process source and clock, so that their rules
// and timing can be driven without the operating system.

#include "common/clock.h"
#include "platform/processes.h"
#include "update/close_app.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace zento::close_app {

// What one search pass asks of the system.
class ProcessSource {
public:
    virtual ~ProcessSource() = default;
    // The directory whose copies count, as text; nullopt when it cannot be had.
    virtual std::optional<std::string> application_directory() = 0;
    virtual std::uint32_t own_pid() = 0;
    // Every process in the system's order; nullopt when the list cannot be taken.
    virtual std::optional<std::vector<platform::ProcessEntry>> processes() = 0;
    // nullopt when the process cannot be opened or queried.
    virtual std::optional<std::string> image_path(std::uint32_t pid) = 0;
    // Failures are not reported.
    virtual void terminate(std::uint32_t pid, std::uint32_t exit_code) = 0;
};

std::vector<AppProcess> find_application_processes(ProcessSource& source);

std::expected<void, std::string> close_running_application(const StatusSender& sender, ProcessSource& source,
                                                           Clock& clock);

} // namespace zento::close_app
