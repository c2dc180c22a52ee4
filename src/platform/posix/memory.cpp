// POSIX side: making the pages of a memory range present ahead of its first writes.
#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stop_token>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace zento::platform {

namespace {

// One system call covers this much, so that a stop request is seen soon.
constexpr std::size_t PREFAULT_STEP = 2 * 1024 * 1024;

// Linux 5.14 and later: write faults taken for the whole range, without touching the bytes.
void populate_for_writing(std::uintptr_t begin, std::uintptr_t end, const std::stop_token& stop) {
    for (std::uintptr_t at = begin; at < end && !stop.stop_requested(); at += PREFAULT_STEP) {
        const std::size_t length = std::min<std::uintptr_t>(PREFAULT_STEP, end - at);
        if (madvise(reinterpret_cast<void*>(at), length, MADV_POPULATE_WRITE) != 0) {
            return; // not offered by this kernel, or the range is gone
        }
    }
}

} // namespace

struct PagePrefault::Worker {
    std::jthread thread;
};

PagePrefault::PagePrefault(std::span<std::uint8_t> range) {
    const long page_size = sysconf(_SC_PAGESIZE);
    if (page_size <= 0 || range.empty()) {
        return;
    }
    // Whole pages inside the range only: the bytes around it are not ours to fault in.
    const auto page = static_cast<std::uintptr_t>(page_size);
    const auto first = reinterpret_cast<std::uintptr_t>(range.data());
    const std::uintptr_t begin = (first + page - 1) / page * page;
    const std::uintptr_t end = (first + range.size()) / page * page;
    if (begin >= end) {
        return;
    }
    try {
        worker_ = std::make_unique<Worker>(Worker{
            std::jthread([begin, end](std::stop_token stop) { populate_for_writing(begin, end, stop); })});
    } catch (const std::system_error&) {
        worker_.reset(); // no thread: the pages come on first write as usual
    } catch (const std::bad_alloc&) {
        worker_.reset();
    }
}

PagePrefault::PagePrefault() noexcept = default;
PagePrefault::PagePrefault(PagePrefault&&) noexcept = default;
PagePrefault& PagePrefault::operator=(PagePrefault&&) noexcept = default;
PagePrefault::~PagePrefault() = default;

} // namespace zento::platform
