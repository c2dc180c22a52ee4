#pragma once
// Threads with a stack size of the caller's choosing.

#include "platform/error.h"

#include <cstddef>
#include <expected>
#include <functional>

namespace zento::platform {

// Starts body on a new detached thread with the given stack size. POSIX: the size of the thread's stack,
// which the system may round up to whole pages and refuses below PTHREAD_STACK_MIN. Windows: the stack's
// reserved size (STACK_SIZE_PARAM_IS_A_RESERVATION), its pages committed as they are used.
std::expected<void, OsError> spawn_detached_thread(std::size_t stack_size, std::function<void()> body);

} // namespace zento::platform
