#pragma once
// Byte ranges of one file, fetched by single-range GETs on kept-alive connections: neighbouring ranges
// merged into one request, a few requests in flight at once, every answer checked against what was asked,
// and an answer cut or stalled asked again from its first missing byte under If-Range. Also a bounded GET of
// a whole small file.

#include "update/download.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

namespace zento {

namespace net {
class HttpsClient;
}

// Bytes offset to offset + length - 1 of a file; length at least 1.
struct FileRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool operator==(const FileRange&) const = default;
};

// Ranges closer than this are asked for in one request, the bytes between them read and dropped.
inline constexpr std::uint64_t RANGE_MERGE_GAP = 64 * 1024;
// A merged request asks for at most this much (a single range longer than this is asked for as it is).
inline constexpr std::uint64_t RANGE_REQUEST_MAX = 16 * 1024 * 1024;
// Requests in flight at once, each on a connection of its own that is kept for the next one.
inline constexpr std::size_t RANGE_CONNECTIONS = 4;

struct RangeFetchOptions {
    std::uint64_t merge_gap = RANGE_MERGE_GAP;
    std::uint64_t request_max = RANGE_REQUEST_MAX;
    std::size_t connections = RANGE_CONNECTIONS; // at least 1
    // The pauses before the second, third, ... attempt of a request cut short or stalled; their number is
    // the number of attempts after the first.
    std::vector<std::chrono::milliseconds> retry_pauses{
        std::chrono::milliseconds(200), std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
};

// Why the ranges could not be had.
struct RangeFetchFailure {
    // The server answered a ranged request with the whole file (200), or the file changed between two
    // answers: it serves no ranges of one file, and the caller fetches the whole file instead.
    bool no_ranges = false;
    // Otherwise the failure that ends the update, worded by failure_text.
    DownloadFailure download{};
    bool operator==(const RangeFetchFailure&) const = default;
};

// The bytes of every range asked for, in one buffer, each range in the order given.
class FetchedRanges {
public:
    FetchedRanges() = default;
    FetchedRanges(PackageBuffer bytes, std::vector<std::uint64_t> starts);

    std::size_t size() const { return starts_.size(); }
    std::span<const std::uint8_t> operator[](std::size_t index) const;
    std::span<std::uint8_t> operator[](std::size_t index);
    // All ranges' bytes, one after the other.
    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    PackageBuffer bytes_;
    std::vector<std::uint64_t> starts_; // where each range begins in bytes_
};

// Told, on the thread that called fetch_ranges, how many of the bytes its requests carry have arrived:
// received grows to total (the ranges and the gaps that merged requests read), each value at most once.
class RangeProgress {
public:
    virtual void arrived(std::uint64_t received, std::uint64_t total) = 0;

protected:
    RangeProgress() = default;
    RangeProgress(const RangeProgress&) = default;
    RangeProgress(RangeProgress&&) = default;
    RangeProgress& operator=(const RangeProgress&) = default;
    RangeProgress& operator=(RangeProgress&&) = default;
    ~RangeProgress() = default;
};

// One request of a fetch: the bytes it asks for and the ranges it carries.
struct RangeRequest {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::size_t first_range = 0; // index into the ranges
    std::size_t range_count = 0;
    bool operator==(const RangeRequest&) const = default;
};

// The requests for ranges (sorted, not overlapping): neighbours whose gap is at most merge_gap merged, while
// the request stays within request_max.
std::vector<RangeRequest> plan_requests(std::span<const FileRange> ranges, const RangeFetchOptions& options);

// The bytes fetch_ranges would ask for: the ranges and the gaps the merged requests read.
std::uint64_t requested_bytes(std::span<const FileRange> ranges, const RangeFetchOptions& options = {});

// The ranges (sorted, not overlapping, each inside the file) of url, a file of file_size bytes. Each 206
// answer must name exactly the bytes asked for and file_size as the total; any other answer fails the
// fetch, a 200 (or a file that changed meanwhile) with no_ranges.
std::expected<FetchedRanges, RangeFetchFailure>
fetch_ranges(const net::HttpsClient& client, std::string_view url, std::span<const FileRange> ranges,
             std::uint64_t file_size, RangeProgress* progress, const RangeFetchOptions& options = {});

// GET of the whole file at url, which must answer 200 with at most limit bytes. A longer body fails as
// SizeMismatch with expected_bytes the limit and bytes the size announced, or read once past the limit.
std::expected<std::vector<std::uint8_t>, DownloadFailure>
fetch_whole(const net::HttpsClient& client, std::string_view url, std::uint64_t limit);

} // namespace zento
