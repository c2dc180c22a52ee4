#pragma once
// Work spread over threads: items taken in turn by whichever thread is free.

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace zento {

// The threads worth starting for work that keeps every core busy: the cores the system reports, at least 1.
unsigned core_count();

// Calls work(item, thread) once for each item in 0..count-1 on up to threads threads (the calling thread one
// of them), thread being 0..threads-1 and the same for all the items one thread takes; returns once every
// item is done. Items are taken in increasing order. Threads that cannot be started leave their share to
// those that could.
// Up to count threads, each running work; a thread that cannot be started is left out, so the result may hold
// fewer, or none: whether the work can go on without them is the caller's to say.
std::vector<std::jthread> start_threads(unsigned count, const std::function<void()>& work);

void for_each_parallel(std::size_t count, unsigned threads,
                       const std::function<void(std::size_t item, unsigned thread)>& work);

} // namespace zento
