/*
 * Starts threads and shares out numbered items through one atomic counter, from which each thread
 * takes the next number until none is left.
 */
#include "common/parallel.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace zento {

unsigned core_count() {
    // hardware_concurrency may return 0 when the number is not known.
    return std::max(1u, std::thread::hardware_concurrency());
}

std::vector<std::jthread> start_threads(unsigned count, const std::function<void()>& work) {
    std::vector<std::jthread> threads;
    threads.reserve(count);
    try {
        for (unsigned i = 0; i < count; ++i) {
            threads.emplace_back(work);
        }
    } catch (const std::system_error&) {
        // the threads started do the work
    }
    return threads;
}

void for_each_parallel(std::size_t count, unsigned threads,
                       const std::function<void(std::size_t item, unsigned thread)>& work) {
    std::atomic<std::size_t> next{0};
    const auto take_items = [&](unsigned thread) {
        for (std::size_t item = next.fetch_add(1); item < count; item = next.fetch_add(1)) {
            work(item, thread);
        }
    };
    // No more threads than items: 8 threads for 3 items become 3. With no items no helper starts.
    const unsigned wanted = static_cast<unsigned>(std::min<std::size_t>(std::max(1u, threads), count));
    // Declared after next, so that on leaving the jthreads join before the counter they use is
    // destroyed.
    std::vector<std::jthread> helpers;
    if (wanted > 1) {
        helpers.reserve(wanted - 1);
    }
    for (unsigned thread = 1; thread < wanted; ++thread) {
        try {
            helpers.emplace_back(take_items, thread);
        } catch (const std::system_error&) {
            break; // the threads started, and this one, take the rest
        }
    }
    take_items(0);
}

} // namespace zento
