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
#include <variant>

namespace zento {

class StatusSender;

// Bytes start to end, both inclusive; end >= start.
struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// The server answered 416; the answer itself is gone.
struct RangeNotSatisfiable {};

// A response (status below 400, body unread), a 416, or a failure text ready to show.
using PackageReply = std::variant<net::Response, RangeNotSatisfiable, std::string>;

// GET of url with the header "Range: bytes={start}-{end}" when a range is given, and no other header.
PackageReply request_package(const net::HttpsClient& client, std::string_view url,
                             std::optional<ByteRange> range);

// request_package where a 416 can only be an error.
std::expected<net::Response, std::string> request_range(const net::HttpsClient& client, std::string_view url,
                                                        std::optional<ByteRange> range);

// Appends the body to buffer, at most limit bytes, and returns how many it appended. With a progress total,
// sends "Đang tải bản cập nhật... {percent}%" whenever the percent of buffer.size() over the total differs
// from last_percent, and calls on_append (when given) after each append. A read error fails with its own
// description; the bytes appended so far stay.
std::expected<std::uint64_t, std::string> read_body(net::Response response, PackageBuffer& buffer,
                                                    std::optional<std::uint64_t> limit,
                                                    std::uint64_t progress_total, const StatusSender& sender,
                                                    std::uint64_t& last_percent,
                                                    const std::function<void()>& on_append = {});

// The "content-length" header as a strict decimal number.
std::optional<std::uint64_t> content_length(const net::Response& response);

// Digits only, after at most one leading "+"; leading zeros allowed; must fit in 64 bits.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view text);

// Makes room for size bytes in all, so that appending up to there never moves the buffer; fails with the
// out-of-memory text when the memory is not there.
std::expected<void, std::string> reserve_package(PackageBuffer& buffer, std::uint64_t size);

} // namespace zento
