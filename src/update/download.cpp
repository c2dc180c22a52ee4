#include "update/download.h"

#include "catalogue/catalogue.h"
#include "common/status_channel.h"
#include "common/text.h"
#include "platform/memory.h"
#include "update/download_request.h"

#include <algorithm>

namespace zento {

namespace {

using Outcome = std::expected<void, DownloadFailure>;

// A package larger than this comes in ranged parts of this size.
constexpr std::uint64_t SEGMENT_SIZE = 26'214'400;
constexpr std::uint16_t STATUS_OK = 200;
constexpr std::uint16_t STATUS_PARTIAL = 206;
constexpr double BYTES_PER_MB = 1'048'576.0;
// How far ahead of the bytes received the buffer's pages are made ready.
constexpr std::size_t PREFAULT_WINDOW = 64 * 1024 * 1024;

DownloadFailure no_byte_range(std::uint16_t status) {
    return {.kind = DownloadFailureKind::NoByteRange, .status = status};
}

// The total of a "content-range" value such as "bytes 0-99/100": the trimmed text after the last "/".
std::optional<std::uint64_t> content_range_total(const net::Response& response) {
    auto value = response.header("content-range");
    if (!value) {
        return std::nullopt;
    }
    const auto slash = value->rfind('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    std::string_view total = std::string_view(*value).substr(slash + 1);
    constexpr std::string_view white_space = " \t\r\n\f\v";
    const auto first = total.find_first_not_of(white_space);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    total = total.substr(first, total.find_last_not_of(white_space) - first + 1);
    return parse_decimal_u64(total); // "*" fails here too
}

// A ranged request that failed: a 416 means the bytes have all come (none, for the first part).
Outcome ended_without_bytes(const DownloadFailure& failure) {
    if (range_not_satisfiable(failure)) {
        return {};
    }
    return std::unexpected(failure);
}

// One download: the package buffer, the shared last percent and the requests that fill them.
class PackageDownload {
public:
    PackageDownload(const StatusSender& sender, const net::HttpsClient& client, std::string_view url,
                    ArrivalObserver* observer)
        : sender_(sender), client_(client), url_(url), observer_(observer) {}

    // After a failure the buffer goes with the download: the observer lets go of its bytes first.
    ~PackageDownload() {
        if (!buffer_.empty()) {
            before_moving();
        }
    }
    PackageDownload(const PackageDownload&) = delete;
    PackageDownload& operator=(const PackageDownload&) = delete;

    Outcome run() {
        if (auto total = query_size()) {
            if (auto reserved = reserve(*total); !reserved) {
                return reserved;
            }
            return *total <= SEGMENT_SIZE ? fetch_single(*total) : fetch_parts(0, *total);
        }
        return probe();
    }

    PackageBuffer take() {
        prefault_ = {};
        return std::move(buffer_);
    }

private:
    // Room for size bytes in all, address space only; pages are made ready in the background a window
    // ahead of the bytes received, so that appending does not wait for the system page by page while the
    // memory taken stays what arrived plus the window, whatever size the server claims.
    Outcome reserve(std::uint64_t size) {
        if (size <= buffer_.capacity()) {
            return {};
        }
        prefault_ = {}; // the reservation may release the range it works on
        before_moving();
        if (auto reserved = reserve_package(buffer_, size); !reserved) {
            return reserved;
        }
        prefault_ = platform::PagePrefault(
            std::span<std::uint8_t>(buffer_.data() + buffer_.size(), buffer_.capacity() - buffer_.size()),
            PREFAULT_WINDOW);
        return {};
    }

    // HEAD: a usable non-zero content-length, else nothing; the status is not examined.
    std::optional<std::uint64_t> query_size() const {
        auto answer = client_.send(net::Request{"HEAD", url_, {}});
        if (!answer) {
            return std::nullopt;
        }
        auto total = content_length(*answer);
        if (!total || *total == 0) {
            return std::nullopt;
        }
        return total;
    }

    Outcome fetch_single(std::uint64_t total) {
        auto response = request_range(client_, url_, std::nullopt);
        if (!response) {
            return std::unexpected(std::move(response.error()));
        }
        return read_whole(std::move(*response), total);
    }

    // Ranged parts from start on, each SEGMENT_SIZE bytes but the last. A 200 to the first part is the whole
    // file; a 200 anywhere later, like any status but 206, is a failure.
    Outcome fetch_parts(std::uint64_t start, std::uint64_t total) {
        while (start < total) {
            const std::uint64_t end = std::min(start + (SEGMENT_SIZE - 1), total - 1);
            auto response = request_range(client_, url_, ByteRange{start, end});
            if (!response) {
                return std::unexpected(std::move(response.error()));
            }
            if (response->status() == STATUS_OK && start == 0) {
                const std::uint64_t expected = content_length(*response).value_or(total);
                return read_whole(std::move(*response), expected);
            }
            if (response->status() != STATUS_PARTIAL) {
                return std::unexpected(no_byte_range(response->status()));
            }
            if (auto part = read_part(std::move(*response), end - start + 1, total); !part) {
                return part;
            }
            start = end + 1;
        }
        return {};
    }

    // No size from HEAD: the first part tells the size, or that there is none.
    Outcome probe() {
        auto response = request_package(client_, url_, ByteRange{0, SEGMENT_SIZE - 1});
        if (!response) {
            return ended_without_bytes(response.error());
        }
        if (response->status() == STATUS_PARTIAL) {
            if (auto total = content_range_total(*response)) {
                return fetch_after_probe(std::move(*response), *total);
            }
            return fetch_until_end(std::move(*response));
        }
        if (response->status() == STATUS_OK) {
            const std::uint64_t expected = content_length(*response).value_or(0);
            return read_whole(std::move(*response), expected);
        }
        return std::unexpected(
            DownloadFailure{.kind = DownloadFailureKind::UnexpectedStatus, .status = response->status()});
    }

    Outcome fetch_after_probe(net::Response probe_answer, std::uint64_t total) {
        if (auto reserved = reserve(total); !reserved) {
            return reserved;
        }
        const std::uint64_t first = std::min(total, SEGMENT_SIZE);
        if (auto part = read_part(std::move(probe_answer), first, total); !part) {
            return part;
        }
        return total <= SEGMENT_SIZE ? Outcome{} : fetch_parts(first, total);
    }

    // Neither a size nor a percent: parts follow while they come back full, until a short one or a 416.
    Outcome fetch_until_end(net::Response probe_answer) {
        auto got = read(std::move(probe_answer), std::nullopt, 0);
        while (got && *got >= SEGMENT_SIZE) {
            const std::uint64_t start = buffer_.size();
            auto response = request_package(client_, url_, ByteRange{start, start + (SEGMENT_SIZE - 1)});
            if (!response) {
                return ended_without_bytes(response.error());
            }
            if (response->status() != STATUS_PARTIAL) {
                return std::unexpected(no_byte_range(response->status()));
            }
            got = read(std::move(*response), std::nullopt, 0);
        }
        if (!got) {
            return std::unexpected(std::move(got.error()));
        }
        return {};
    }

    // A body that should be the whole file: expected bytes exactly, or any length when expected is 0.
    Outcome read_whole(net::Response response, std::uint64_t expected) {
        if (auto reserved = reserve(expected); !reserved) {
            return reserved;
        }
        auto got = read(std::move(response), std::nullopt, expected);
        if (!got) {
            return std::unexpected(std::move(got.error()));
        }
        if (expected != 0 && *got != expected) {
            return std::unexpected(DownloadFailure{
                .kind = DownloadFailureKind::SizeMismatch, .bytes = *got, .expected_bytes = expected});
        }
        return {};
    }

    // A part of known length: want bytes, no more are read and fewer fail.
    Outcome read_part(net::Response response, std::uint64_t want, std::uint64_t progress_total) {
        auto got = read(std::move(response), want, progress_total);
        if (!got) {
            return std::unexpected(std::move(got.error()));
        }
        if (*got < want) {
            return std::unexpected(DownloadFailure{.kind = DownloadFailureKind::PartCutShort});
        }
        return {};
    }

    std::expected<std::uint64_t, DownloadFailure>
    read(net::Response response, std::optional<std::uint64_t> limit, std::uint64_t progress_total) {
        const BodyEvents events{.appended =
                                    [this] {
                                        prefault_.advance(buffer_.data() + buffer_.size());
                                        report_arrival();
                                    },
                                .moving =
                                    [this] {
                                        prefault_ = {};
                                        before_moving();
                                    }};
        return read_body(std::move(response), buffer_, limit, progress_total, sender_, last_percent_, events);
    }

    // The bytes appended since the last report, where they are; the buffer only grows at its end, in the
    // package's order.
    void report_arrival() {
        if (observer_) {
            observer_->arrived(std::span<const std::uint8_t>(buffer_).subspan(reported_));
        }
        reported_ = buffer_.size();
    }

    // The bytes reported are about to move or go.
    void before_moving() {
        if (observer_ && reported_ > 0) {
            observer_->moving();
        }
    }

    const StatusSender& sender_;
    const net::HttpsClient& client_;
    std::string url_;
    ArrivalObserver* observer_;
    PackageBuffer buffer_;
    std::size_t reported_ = 0;
    platform::PagePrefault prefault_; // after buffer_: stops before the buffer is released
    std::uint64_t last_percent_ = 0;
};

} // namespace

std::string downloaded_size_text(std::uint64_t bytes) {
    return fill_text(text::DOWNLOADED_MB, {fixed_decimal(static_cast<double>(bytes) / BYTES_PER_MB, 1)});
}

std::expected<PackageBuffer, DownloadFailure> download_package(const StatusSender& sender,
                                                               const net::HttpsClient& client,
                                                               std::string_view url,
                                                               ArrivalObserver* observer) {
    // The size is not known until the server tells it; the percents that follow once it has are sized.
    send_status(sender, std::string(text::DOWNLOADING), percent::DOWNLOADING, WorkSize::Unknown);
    PackageDownload download(sender, client, url, observer);
    if (auto done = download.run(); !done) {
        return std::unexpected(std::move(done.error()));
    }
    PackageBuffer package = download.take();
    send_status(sender, downloaded_size_text(package.size()), percent::DOWNLOADED_MB);
    return package;
}

} // namespace zento
