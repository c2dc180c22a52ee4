// POSIX side: making the pages of a memory range present a bounded distance ahead of its writes.
#include "platform/memory.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <stop_token>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace zento::platform {

namespace {

// One system call covers this much, so that a stop request is seen soon; the worker is woken only when the
// window has moved on by at least this much.
constexpr std::uintptr_t PREFAULT_STEP = 2 * 1024 * 1024;

// Linux 5.14 and later: write faults taken for the range, without touching the bytes. False when the
// kernel does not offer it or the range is gone. (MADV_HUGEPAGE on the range was measured too, twice: the
// release of 200 MiB took 2 ms instead of 44, but over 25 downloads the median was no better and the slowest
// run slower, the kernel zeroing huge pages at times slower than the bytes arrive.)
bool populate_for_writing(std::uintptr_t begin, std::uintptr_t end, const std::stop_token& stop) {
    for (std::uintptr_t at = begin; at < end && !stop.stop_requested(); at += PREFAULT_STEP) {
        const std::size_t length = std::min<std::uintptr_t>(PREFAULT_STEP, end - at);
        if (madvise(reinterpret_cast<void*>(at), length, MADV_POPULATE_WRITE) != 0) {
            return false;
        }
    }
    return true;
}

std::uintptr_t page_size() {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uintptr_t>(size) : 0;
}

} // namespace

struct PagePrefault::Worker {
    std::uintptr_t begin = 0; // whole pages inside the range
    std::uintptr_t end = 0;
    std::uintptr_t window = 0;
    std::uintptr_t page = 0;
    std::uintptr_t requested = 0; // the target last handed over (owner's side)
    std::mutex mutex;
    std::condition_variable_any wake;
    std::uintptr_t target = 0; // pages below it may be made present (under mutex)
    std::jthread thread;       // last: stopped and joined before the rest goes

    // The end of the pages to make present when the bytes up to written are in.
    std::uintptr_t target_for(std::uintptr_t written) const {
        const std::uintptr_t ahead = written + std::min(window, end - written);
        return std::max(begin, ahead / page * page);
    }

    void run(const std::stop_token& stop) {
        std::uintptr_t done = begin;
        while (done < end) {
            std::uintptr_t until = 0;
            {
                std::unique_lock lock(mutex);
                if (!wake.wait(lock, stop, [&] { return target > done; })) {
                    return;
                }
                until = target;
            }
            if (!populate_for_writing(done, until, stop)) {
                return;
            }
            done = until;
        }
    }
};

PagePrefault::PagePrefault(std::span<std::uint8_t> range, std::size_t window) {
    const std::uintptr_t page = page_size();
    if (page == 0 || range.empty() || window == 0) {
        return;
    }
    // Whole pages inside the range only: the bytes around it are not ours to fault in.
    const auto first = reinterpret_cast<std::uintptr_t>(range.data());
    const std::uintptr_t begin = (first + page - 1) / page * page;
    const std::uintptr_t end = (first + range.size()) / page * page;
    if (begin >= end) {
        return;
    }
    try {
        auto worker = std::make_unique<Worker>();
        worker->begin = begin;
        worker->end = end;
        worker->window = window;
        worker->page = page;
        worker->requested = worker->target_for(first);
        worker->target = worker->requested;
        worker->thread = std::jthread([raw = worker.get()](std::stop_token stop) { raw->run(stop); });
        worker_ = std::move(worker);
    } catch (const std::system_error&) {
        // no thread: the pages come on first write as usual
    } catch (const std::bad_alloc&) {
    }
}

void PagePrefault::advance(const std::uint8_t* written_end) {
    if (!worker_) {
        return;
    }
    Worker& worker = *worker_;
    const auto written = reinterpret_cast<std::uintptr_t>(written_end);
    if (written < worker.begin || written > worker.end) {
        return;
    }
    // The worker is woken for a step's worth of pages, or for the last ones.
    const std::uintptr_t target = worker.target_for(written);
    if (target <= worker.requested || (target < worker.requested + PREFAULT_STEP && target != worker.end)) {
        return;
    }
    worker.requested = target;
    {
        const std::lock_guard lock(worker.mutex);
        worker.target = target;
    }
    worker.wake.notify_one();
}

PagePrefault::PagePrefault() noexcept = default;
PagePrefault::PagePrefault(PagePrefault&&) noexcept = default;
PagePrefault& PagePrefault::operator=(PagePrefault&&) noexcept = default;
PagePrefault::~PagePrefault() = default;

} // namespace zento::platform
