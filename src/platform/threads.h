#pragma once
// Threads with a stack size of the caller's choosing.

#include "platform/error.h"

#include <cstddef>
#include <expected>
#include <functional>

namespace zento::platform {

// Starts body on a new detached thread with the given stack size.
std::expected<void, OsError> spawn_detached_thread(std::size_t stack_size, std::function<void()> body);

} // namespace zento::platform
