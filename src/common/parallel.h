#pragma once
// Work spread over threads: items taken in turn by whichever thread is free.

#include <cstddef>
#include <functional>

namespace zento {

// The threads worth starting for work that keeps every core busy: the cores the system reports, at least 1.
unsigned core_count();

// Calls work(item, thread) once for each item in 0..count-1 on up to threads threads (the calling thread one
// of them), thread being 0..threads-1 and the same for all the items one thread takes; returns once every
// item is done. Items are taken in increasing order. Threads that cannot be started leave their share to
// those that could.
void for_each_parallel(std::size_t count, unsigned threads,
                       const std::function<void(std::size_t item, unsigned thread)>& work);

} // namespace zento
