#include "update/download_request.h"

#include "catalogue/catalogue.h"
#include "common/status_channel.h"
#include "common/text.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zento {

namespace {

constexpr std::uint16_t RANGE_NOT_SATISFIABLE = 416;

DownloadFailure out_of_memory(std::uint64_t bytes) {
    return {.kind = DownloadFailureKind::OutOfMemory, .bytes = bytes};
}

// Runs grow, which may allocate; running out of memory fails for `bytes` in all.
template <class Grow>
std::expected<void, DownloadFailure> within_memory(std::uint64_t bytes, Grow grow) {
    try {
        grow();
    } catch (const std::bad_alloc&) {
        return std::unexpected(out_of_memory(bytes));
    } catch (const std::length_error&) {
        return std::unexpected(out_of_memory(bytes));
    }
    return {};
}

// One read of the body into into, a read error kept as its description.
std::expected<std::size_t, DownloadFailure> read_into(net::Response& response, std::span<std::uint8_t> into) {
    auto got = response.read(into);
    if (!got) {
        return std::unexpected(
            DownloadFailure{.kind = DownloadFailureKind::ReadFailed, .detail = got.error()});
    }
    return *got;
}

// Reads the next bytes of the body, at most `most` and one read chunk, onto the end of buffer: straight into
// its free room when it has some; else through scratch, the buffer growing as a vector grows, after moving.
std::expected<std::size_t, DownloadFailure> append_next(net::Response& response, PackageBuffer& buffer,
                                                        std::uint64_t most,
                                                        std::vector<std::uint8_t>& scratch,
                                                        const std::function<void()>& moving) {
    const std::size_t before = buffer.size();
    const std::uint64_t room =
        std::min({most, std::uint64_t{buffer.capacity() - before}, std::uint64_t{net::READ_CHUNK_SIZE}});
    if (room > 0) {
        buffer.resize(before + static_cast<std::size_t>(room)); // within the capacity: nothing is written
        auto got = read_into(response, std::span(buffer).subspan(before));
        buffer.resize(before + got.value_or(0));
        return got;
    }
    scratch.resize(static_cast<std::size_t>(std::min<std::uint64_t>(most, net::READ_CHUNK_SIZE)));
    auto got = read_into(response, scratch);
    if (!got) {
        return got;
    }
    if (*got > 0 && moving) {
        moving(); // there is no room left: the insert moves the buffer
    }
    auto appended = within_memory(std::uint64_t{before} + *got, [&] {
        buffer.insert(buffer.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(*got));
    });
    if (!appended) {
        return std::unexpected(std::move(appended.error()));
    }
    return got;
}

} // namespace

void post_download_percent(const StatusSender& sender, std::uint64_t done, std::uint64_t total,
                           std::uint64_t& last_percent) {
    if (total == 0) {
        return;
    }
    const std::uint64_t percent = done * 100 / total;
    if (percent == last_percent) {
        return;
    }
    last_percent = percent;
    const double bar =
        percent::DOWNLOADING + percent::DOWNLOAD_BAR_PER_PERCENT * static_cast<double>(percent);
    send_status(sender, fill_text(text::DOWNLOADING_PERCENT, {std::to_string(percent)}),
                static_cast<float>(bar));
}

bool range_not_satisfiable(const DownloadFailure& failure) {
    return failure.kind == DownloadFailureKind::Request && failure.status == RANGE_NOT_SATISFIABLE;
}

std::expected<net::Response, DownloadFailure>
request_package(const net::HttpsClient& client, std::string_view url, std::optional<ByteRange> range) {
    net::Request request{"GET", std::string(url), {}};
    if (range) {
        request.headers.push_back(
            {"Range", "bytes=" + std::to_string(range->start) + "-" + std::to_string(range->end)});
    }
    auto sent = client.send(request);
    if (!sent) {
        return std::unexpected(DownloadFailure{.kind = DownloadFailureKind::Request,
                                               .status = sent.error().status,
                                               .detail = std::move(sent.error().description)});
    }
    return std::move(*sent);
}

std::expected<net::Response, DownloadFailure>
request_range(const net::HttpsClient& client, std::string_view url, std::optional<ByteRange> range) {
    auto response = request_package(client, url, range);
    if (!response && range_not_satisfiable(response.error())) {
        return std::unexpected(
            DownloadFailure{.kind = DownloadFailureKind::NoByteRange, .status = RANGE_NOT_SATISFIABLE});
    }
    return response;
}

std::expected<std::uint64_t, DownloadFailure>
read_body(net::Response response, PackageBuffer& buffer, std::optional<std::uint64_t> limit,
          std::uint64_t progress_total, const StatusSender& sender, std::uint64_t& last_percent,
          const BodyEvents& events) {
    std::vector<std::uint8_t> scratch;
    std::uint64_t count = 0;
    for (;;) {
        const std::uint64_t most = limit ? *limit - count : std::numeric_limits<std::uint64_t>::max();
        if (most == 0) {
            break;
        }
        auto got = append_next(response, buffer, most, scratch, events.moving);
        if (!got) {
            return std::unexpected(std::move(got.error()));
        }
        if (*got == 0) {
            break;
        }
        count += *got;
        if (events.appended) {
            events.appended();
        }
        post_download_percent(sender, buffer.size(), progress_total, last_percent);
    }
    return count;
}

std::optional<std::uint64_t> content_length(const net::Response& response) {
    auto value = response.header("content-length");
    if (!value) {
        return std::nullopt;
    }
    return parse_decimal_u64(*value);
}

std::optional<std::uint64_t> parse_decimal_u64(std::string_view text) {
    // Only one sign is dropped: "+" alone then fails as empty, and "++5" fails in the loop at its
    // second sign.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, as the product could wrap. For 18446744073709551615 the last
        // step has value 1844674407370955161 and digit 5, which just passes; with digit 6 the
        // bound is one lower and the number is refused.
        if (value > (max - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::expected<void, DownloadFailure> reserve_package(PackageBuffer& buffer, std::uint64_t size) {
    if (size > buffer.max_size()) {
        return std::unexpected(out_of_memory(size));
    }
    return within_memory(size, [&] { buffer.reserve(static_cast<std::size_t>(size)); });
}

} // namespace zento
