#pragma once
// Step 5: the package, fetched whole into memory.

#include <cstdint>
#include <expected>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zento {

class StatusSender;
namespace net {
class HttpsClient;
}

// Leaves the bytes that a resize adds uninitialised: the package buffer grows ahead of each read, which
// then writes the bytes received straight into it, so no page is written twice or made resident early.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    explicit UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        std::construct_at(at, std::forward<Args>(args)...);
    }
};

using PackageBuffer = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

std::expected<PackageBuffer, std::string>
download_package(const StatusSender& sender, const net::HttpsClient& client, std::string_view url);

} // namespace zento
