// Win32 side of PagePrefault: Windows offers no way to take a range's write faults ahead without touching
// its bytes, so the pages come on first write as usual and no thread is started.
#include "platform/platform.h"

namespace zento::platform {

struct PagePrefault::Worker {};

PagePrefault::PagePrefault(std::span<std::uint8_t> /*range*/) {}
PagePrefault::PagePrefault() noexcept = default;
PagePrefault::PagePrefault(PagePrefault&&) noexcept = default;
PagePrefault& PagePrefault::operator=(PagePrefault&&) noexcept = default;
PagePrefault::~PagePrefault() = default;

} // namespace zento::platform
