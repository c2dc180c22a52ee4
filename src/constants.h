#pragma once
// The update worker's stack size.

#include <cstddef>

namespace zento {

// Worker thread.
inline constexpr std::size_t WORKER_STACK_SIZE = 2 * 1024 * 1024;

} // namespace zento
