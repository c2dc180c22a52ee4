#pragma once
// Memory: the pages of a large buffer made present ahead of its writes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace zento::platform {

// Makes the pages of an allocated, not yet written memory range present in the background, at most window
// bytes ahead of the written end that advance() reports, so that the first writes find them ready instead of
// waiting for the system to supply each page, while the memory in use stays close to what was written. Never
// reads or changes the contents; stops at the first part of the range that the system refuses. Without a
// service for this (or a thread for it), it does nothing. Destroying it stops the work and waits for it.
// Linux: a thread of its own asks for the write faults of the range (MADV_POPULATE_WRITE, Linux 5.14 and
// later; an older kernel refuses the first part). Windows has no such service: the pages come on first
// write, and no thread is started.
class PagePrefault {
public:
    PagePrefault() noexcept;
    PagePrefault(std::span<std::uint8_t> range, std::size_t window);
    PagePrefault(PagePrefault&&) noexcept;
    PagePrefault& operator=(PagePrefault&&) noexcept;
    ~PagePrefault();

    // The range holds written bytes up to written_end; an address outside the range is ignored.
    void advance(const std::uint8_t* written_end);

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

} // namespace zento::platform
