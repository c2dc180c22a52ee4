// Win32 side of PagePrefault: Windows offers no way to take a range's write faults ahead without touching
// its bytes, so the pages come on first write as usual and no thread is started.
#include "platform/memory.h"

namespace zento::platform {

struct PagePrefault::Worker {};

PagePrefault::PagePrefault(std::span<std::uint8_t> /*range*/, std::size_t /*window*/) {}
PagePrefault::PagePrefault() noexcept = default;
PagePrefault::PagePrefault(PagePrefault&&) noexcept = default;
PagePrefault& PagePrefault::operator=(PagePrefault&&) noexcept = default;
PagePrefault::~PagePrefault() = default;

void PagePrefault::advance(const std::uint8_t* /*written_end*/) {}

} // namespace zento::platform
