#pragma once
// The request layer of the package download: one GET with an optional byte range, one body read into the
// package buffer with progress, and the strict decimal rule for header values.

#include "net/https_client.h"
#include "update/download.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zento {

class StatusSender;

// Bytes start to end, both inclusive; end >= start.
struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// The server answered 416 to a ranged request: there are no bytes at the range asked for.
bool range_not_satisfiable(const DownloadFailure& failure);

// GET of url with the header "Range: bytes={start}-{end}" when a range is given, and no other header; a
// response has a status below 400 and its body unread.
std::expected<net::Response, DownloadFailure>
request_package(const net::HttpsClient& client, std::string_view url, std::optional<ByteRange> range);

// request_package where a 416 can only be an error.
std::expected<net::Response, DownloadFailure>
request_range(const net::HttpsClient& client, std::string_view url, std::optional<ByteRange> range);

// What read_body tells as it goes, each when given: after each append, and before the buffer moves into
// larger memory.
struct BodyEvents {
    std::function<void()> appended;
    std::function<void()> moving;
};

// Appends the body to buffer, at most limit bytes, and returns how many it appended. With a progress total,
// sends "Đang tải bản cập nhật... {percent}%" whenever the percent of buffer.size() over the total differs
// from last_percent. The bytes appended before a failure stay.
std::expected<std::uint64_t, DownloadFailure>
read_body(net::Response response, PackageBuffer& buffer, std::optional<std::uint64_t> limit,
          std::uint64_t progress_total, const StatusSender& sender, std::uint64_t& last_percent,
          const BodyEvents& events = {});

// "Đang tải bản cập nhật... {percent}%" on the bar from 36 to 84, percent that of done over total (nothing
// when total is 0), whenever it differs from last_percent, which it then becomes.
void post_download_percent(const StatusSender& sender, std::uint64_t done, std::uint64_t total,
                           std::uint64_t& last_percent);

// The "content-length" header as a strict decimal number.
std::optional<std::uint64_t> content_length(const net::Response& response);

// Digits only, after at most one leading "+"; leading zeros allowed; must fit in 64 bits.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view text);

// Makes room for size bytes in all, so that appending up to there never moves the buffer; fails as
// OutOfMemory when the memory is not there.
std::expected<void, DownloadFailure> reserve_package(PackageBuffer& buffer, std::uint64_t size);

} // namespace zento
