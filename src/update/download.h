#pragma once
// Step 5: the package, fetched whole into memory.

#include <cstdint>
#include <expected>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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
    UninitialisedAllocator() = default;
    template <class U>
    explicit UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

    // Default-initialisation: nothing is written. Construction with arguments stays the standard one.
    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
};

using PackageBuffer = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// Why the package could not be had.
enum class DownloadFailureKind {
    Request, // the client's failure: detail is its description; status when the server answered >= 400
    UnexpectedStatus, // an answer to the first part that is neither 200 nor 206: status
    NoByteRange,      // an answer to a ranged request that is not the part asked for: status
    OutOfMemory,      // bytes: the size the buffer had to reach
    SizeMismatch,     // bytes received, expected_bytes announced
    PartCutShort,     // a ranged part ended before its last byte
    ReadFailed,       // detail: the read error's own description
};

struct DownloadFailure {
    DownloadFailureKind kind = DownloadFailureKind::Request;
    std::optional<std::uint16_t> status{};
    std::string detail{};
    std::uint64_t bytes = 0;
    std::uint64_t expected_bytes = 0;
    bool operator==(const DownloadFailure&) const = default;
};

// Told of the package's bytes where they land in the package buffer, in order, each once: each span
// follows the one before it in the buffer. The bytes told stay where they are, unchanged, until moving(),
// which comes before the buffer grows into other memory (the next span then starts where the bytes have
// gone) and before it is released after a failure. After a success they stay in the buffer returned.
class ArrivalObserver {
public:
    virtual void arrived(std::span<const std::uint8_t> bytes) = 0;
    virtual void moving() = 0;

protected:
    ArrivalObserver() = default;
    ArrivalObserver(const ArrivalObserver&) = default;
    ArrivalObserver(ArrivalObserver&&) = default;
    ArrivalObserver& operator=(const ArrivalObserver&) = default;
    ArrivalObserver& operator=(ArrivalObserver&&) = default;
    ~ArrivalObserver() = default;
};

// "Đã tải {mb} MB", mb the bytes in MiB with one decimal rounded to nearest.
std::string downloaded_size_text(std::uint64_t bytes);

std::expected<PackageBuffer, DownloadFailure> download_package(const StatusSender& sender,
                                                               const net::HttpsClient& client,
                                                               std::string_view url,
                                                               ArrivalObserver* observer = nullptr);

} // namespace zento
