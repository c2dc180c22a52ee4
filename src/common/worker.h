#pragma once
// The update worker's wrapper: the body of the thread that runs one update and reports how it ended.

#include "common/status_channel.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace zento {

// The stack of the worker thread.
inline constexpr std::size_t WORKER_STACK_SIZE = 2 * 1024 * 1024;

// How one run ended: success, or its failure in the words the user reads, which the window shows as they are.
using RunOutcome = std::expected<void, std::string>;

// The work of one run, on the worker thread.
using UpdateRun = std::function<RunOutcome(const StatusSender&)>;

// The run, then exactly one Finished or Failed, then ended() on the same thread.
void run_worker(const UpdateRun& run, StatusSender sender, const std::function<void()>& ended);

} // namespace zento
