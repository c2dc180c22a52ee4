#pragma once
// The search and the wait of close_app.h over an exchangeable process source and clock, so that their rules
// and timing can be driven without the operating system, or over the system's processes on a clock of a
// test's own.

#include "common/clock.h"
#include "platform/paths.h"
#include "platform/processes.h"
#include "update/close_app.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zento::close_app {

// One process opened by a search pass, held until the pass is over.
class OpenedProcess {
public:
    virtual ~OpenedProcess() = default;
    // nullopt when it cannot be queried.
    virtual std::optional<std::string> image_path() = 0;
    // Starts ending it; false when that cannot be done (it was opened to query only, or the call failed).
    virtual bool terminate(std::uint32_t exit_code) = 0;
    // Whether it has ended, waiting at most limit.
    virtual bool wait_for_exit(std::chrono::milliseconds limit) = 0;
};

// What one search pass asks of the system.
class ProcessSource {
public:
    virtual ~ProcessSource() = default;
    // The directory whose copies count, as text; nullopt when it cannot be had.
    virtual std::optional<std::string> application_directory() = 0;
    // The identity of a directory named as text; nullopt when it cannot be opened.
    virtual std::optional<platform::FileIdentity> identity(const std::string& directory) = 0;
    virtual std::uint32_t own_pid() = 0;
    // Every process in the system's order; nullopt when the list cannot be taken.
    virtual std::optional<std::vector<platform::ProcessEntry>> processes() = 0;
    // The process pid, opened once for everything the pass does with it; nullptr when it cannot be opened.
    virtual std::unique_ptr<OpenedProcess> open(std::uint32_t pid) = 0;
};

// A copy found by a pass, with the process it was found through.
struct FoundProcess {
    AppProcess record;
    std::unique_ptr<OpenedProcess> process;
};

// The operating system's processes; app_dir, which the caller keeps, replaces the running executable's
// directory when given.
std::unique_ptr<ProcessSource> system_processes(const std::optional<std::filesystem::path>& app_dir);

std::vector<FoundProcess> find_opened_processes(ProcessSource& source);
std::vector<AppProcess> find_application_processes(ProcessSource& source);

std::expected<void, CloseFailure> close_running_application(const StatusSender& sender, ProcessSource& source,
                                                            Clock& clock);

} // namespace zento::close_app
