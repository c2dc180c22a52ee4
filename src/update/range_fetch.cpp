// Index of this file:
//   - the fetched bytes and the requests that bring them
//   - one request: its answer checked, its body read into place, asked again after a cut
//   - the fetch: workers taking requests, progress told on the caller's thread
//   - a whole small file

#include "update/range_fetch.h"

#include "net/client_settings.h"
#include "net/https_client.h"
#include "update/download_request.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <variant>

namespace zento {

namespace {

constexpr std::uint16_t STATUS_OK = 200;
constexpr std::uint16_t STATUS_PARTIAL = 206;
constexpr std::uint16_t STATUS_NOT_SATISFIABLE = 416;
constexpr std::uint16_t FIRST_SERVER_ERROR = 500;

DownloadFailure no_byte_range(std::uint16_t status) {
    return {.kind = DownloadFailureKind::NoByteRange, .status = status};
}

RangeFetchFailure failed(DownloadFailure failure) {
    return RangeFetchFailure{.no_ranges = false, .download = std::move(failure)};
}

RangeFetchFailure no_ranges() {
    return RangeFetchFailure{.no_ranges = true};
}

// Sorted, not overlapping, none empty, each inside the file.
bool ranges_fit(std::span<const FileRange> ranges, std::uint64_t file_size) {
    std::uint64_t end = 0;
    for (const FileRange& range : ranges) {
        if (range.length == 0 || range.offset < end || range.offset > file_size ||
            range.length > file_size - range.offset) {
            return false;
        }
        end = range.offset + range.length;
    }
    return true;
}

// What identifies the file's content: its strong ETag, else its Last-Modified.
struct Validator {
    std::string name;
    std::string value;
};

std::optional<Validator> validator_of(const net::Response& response) {
    if (auto tag = response.header("etag"); tag && tag->starts_with('"')) {
        return Validator{"etag", std::move(*tag)};
    }
    if (auto modified = response.header("last-modified"); modified && !modified->empty()) {
        return Validator{"last-modified", std::move(*modified)};
    }
    return std::nullopt;
}

} // namespace

// --- the fetched bytes and the requests that bring them ---

FetchedRanges::FetchedRanges(PackageBuffer bytes, std::vector<std::uint64_t> starts)
    : bytes_(std::move(bytes)), starts_(std::move(starts)) {}

std::span<const std::uint8_t> FetchedRanges::operator[](std::size_t index) const {
    const std::uint64_t end = index + 1 < starts_.size() ? starts_[index + 1] : bytes_.size();
    return std::span<const std::uint8_t>(bytes_).subspan(starts_[index], end - starts_[index]);
}

std::span<std::uint8_t> FetchedRanges::operator[](std::size_t index) {
    const std::uint64_t end = index + 1 < starts_.size() ? starts_[index + 1] : bytes_.size();
    return std::span<std::uint8_t>(bytes_).subspan(starts_[index], end - starts_[index]);
}

std::vector<RangeRequest> plan_requests(std::span<const FileRange> ranges, const RangeFetchOptions& options) {
    std::vector<RangeRequest> requests;
    for (std::size_t index = 0; index < ranges.size(); ++index) {
        const FileRange& range = ranges[index];
        if (!requests.empty()) {
            RangeRequest& last = requests.back();
            const std::uint64_t last_end = last.offset + last.length;
            const std::uint64_t merged = range.offset + range.length - last.offset;
            if (range.offset - last_end <= options.merge_gap && merged <= options.request_max) {
                last.length = merged;
                ++last.range_count;
                continue;
            }
        }
        requests.push_back(RangeRequest{range.offset, range.length, index, 1});
    }
    return requests;
}

std::uint64_t requested_bytes(std::span<const FileRange> ranges, const RangeFetchOptions& options) {
    std::uint64_t total = 0;
    for (const RangeRequest& request : plan_requests(ranges, options)) {
        total += request.length;
    }
    return total;
}

namespace {

// --- one request: its answer checked, its body read into place, asked again after a cut ---

// How one attempt of a request ended short of its last byte: asked again while attempts remain.
struct Retryable {
    DownloadFailure failure;
};

// What the fetch's requests share: the file, the buffer the ranges land in, the validator of the first
// answer, the bytes received and the first failure.
class RangeFetch {
public:
    RangeFetch(const net::HttpsClient& client, std::string_view url, std::span<const FileRange> ranges,
               std::uint64_t file_size, const RangeFetchOptions& options, PackageBuffer& buffer,
               std::span<const std::uint64_t> starts)
        : client_(client), url_(url), ranges_(ranges), file_size_(file_size), options_(options),
          buffer_(buffer), starts_(starts) {}

    // Runs the requests on up to options.connections threads, telling progress on this one.
    std::expected<void, RangeFetchFailure> run(std::span<const RangeRequest> requests,
                                               RangeProgress* progress);

private:
    void work(std::span<const RangeRequest> requests);
    std::expected<void, RangeFetchFailure> fetch(const RangeRequest& request);
    std::expected<void, std::variant<Retryable, RangeFetchFailure>>
    attempt(const RangeRequest& request, std::uint64_t& done, std::uint64_t& counted);
    std::expected<void, RangeFetchFailure> check_answer(const net::Response& response, std::uint64_t first,
                                                        std::uint64_t last);
    std::optional<Validator> validator() const;
    std::span<std::uint8_t> destination(const RangeRequest& request, std::uint64_t position,
                                        std::span<std::uint8_t> scratch) const;
    void add_received(std::uint64_t bytes);
    void stop_with(RangeFetchFailure failure);
    bool stopping() const { return stop_.load(std::memory_order_relaxed); }
    // Waits for pause unless the fetch stops meanwhile.
    void pause(std::chrono::milliseconds pause);

    const net::HttpsClient& client_;
    std::string url_;
    std::span<const FileRange> ranges_;
    std::uint64_t file_size_;
    const RangeFetchOptions& options_;
    PackageBuffer& buffer_;
    std::span<const std::uint64_t> starts_;

    std::atomic<std::size_t> next_request_{0};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Validator> validator_;
    bool validator_seen_ = false; // the first 206 has come, with or without a validator
    std::uint64_t received_ = 0;
    std::size_t running_ = 0;
    std::optional<RangeFetchFailure> failure_;
};

std::optional<Validator> RangeFetch::validator() const {
    const std::lock_guard lock(mutex_);
    return validator_;
}

// A 206 for exactly first..last of a file of file_size bytes, from the file the first answer came from.
std::expected<void, RangeFetchFailure> RangeFetch::check_answer(const net::Response& response,
                                                                std::uint64_t first, std::uint64_t last) {
    if (response.status() == STATUS_OK) {
        return std::unexpected(no_ranges());
    }
    if (response.status() != STATUS_PARTIAL) {
        return std::unexpected(failed(no_byte_range(response.status())));
    }
    const std::string expected =
        "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(file_size_);
    if (response.header("content-range") != expected) {
        return std::unexpected(failed(no_byte_range(STATUS_PARTIAL)));
    }
    auto answer_validator = validator_of(response);
    const std::lock_guard lock(mutex_);
    if (!validator_seen_) {
        validator_seen_ = true;
        validator_ = std::move(answer_validator);
        return {};
    }
    // A file replaced between two answers: its pieces are never put together.
    if (validator_ && (!answer_validator || answer_validator->name != validator_->name ||
                       answer_validator->value != validator_->value)) {
        return std::unexpected(no_ranges());
    }
    return {};
}

// Where the byte at position (inside request) and those after it go: into its range's place in the buffer,
// or for the bytes between two ranges into scratch; at most one read's worth.
std::span<std::uint8_t> RangeFetch::destination(const RangeRequest& request, std::uint64_t position,
                                                std::span<std::uint8_t> scratch) const {
    for (std::size_t index = request.first_range; index < request.first_range + request.range_count;
         ++index) {
        const FileRange& range = ranges_[index];
        if (position < range.offset) {
            return scratch.first(
                static_cast<std::size_t>(std::min<std::uint64_t>(range.offset - position, scratch.size())));
        }
        if (position < range.offset + range.length) {
            const std::uint64_t count =
                std::min<std::uint64_t>(range.offset + range.length - position, net::READ_CHUNK_SIZE);
            return std::span<std::uint8_t>(buffer_).subspan(
                static_cast<std::size_t>(starts_[index] + (position - range.offset)),
                static_cast<std::size_t>(count));
        }
    }
    return scratch.first(0);
}

// One GET for the request's bytes from done on; done grows with the bytes that arrive, counted with the
// bytes told as progress (the most done has ever been).
std::expected<void, std::variant<Retryable, RangeFetchFailure>>
RangeFetch::attempt(const RangeRequest& request, std::uint64_t& done, std::uint64_t& counted) {
    using Failure = std::variant<Retryable, RangeFetchFailure>;
    const auto validator_now = validator();
    if (!validator_now) {
        done = 0; // without a validator a resumed answer could be of another file: the whole request again
    }
    const std::uint64_t first = request.offset + done;
    const std::uint64_t last = request.offset + request.length - 1;
    net::Request get{"GET", url_, {{"Range", "bytes=" + std::to_string(first) + "-" + std::to_string(last)}}};
    if (validator_now) {
        get.headers.push_back({"If-Range", validator_now->value});
    }
    auto sent = client_.send(get);
    if (!sent) {
        DownloadFailure failure{.kind = DownloadFailureKind::Request,
                                .status = sent.error().status,
                                .detail = sent.error().description};
        if (sent.error().status == STATUS_NOT_SATISFIABLE) {
            return std::unexpected(Failure(failed(no_byte_range(STATUS_NOT_SATISFIABLE))));
        }
        if (sent.error().status && *sent.error().status < FIRST_SERVER_ERROR) {
            return std::unexpected(Failure(failed(std::move(failure))));
        }
        return std::unexpected(Failure(Retryable{std::move(failure)}));
    }
    if (auto checked = check_answer(*sent, first, last); !checked) {
        return std::unexpected(Failure(std::move(checked.error())));
    }
    std::array<std::uint8_t, net::READ_CHUNK_SIZE> scratch; // the bytes between ranges; never read back
    while (done < request.length) {
        if (stopping()) {
            return {};
        }
        auto got = sent->read(destination(request, request.offset + done, scratch));
        if (!got) {
            return std::unexpected(Failure(
                Retryable{{.kind = DownloadFailureKind::ReadFailed, .detail = std::move(got.error())}}));
        }
        if (*got == 0) {
            return std::unexpected(Failure(Retryable{{.kind = DownloadFailureKind::PartCutShort}}));
        }
        done += *got;
        if (done > counted) {
            add_received(done - counted);
            counted = done;
        }
    }
    // The end of the body read too, so that the connection goes back to be used again.
    auto end = sent->read(std::span(scratch).first(1));
    if (end && *end != 0) {
        return std::unexpected(Failure(failed(no_byte_range(STATUS_PARTIAL))));
    }
    return {};
}

std::expected<void, RangeFetchFailure> RangeFetch::fetch(const RangeRequest& request) {
    std::uint64_t done = 0;
    std::uint64_t counted = 0;
    for (std::size_t attempt_number = 0;; ++attempt_number) {
        auto outcome = attempt(request, done, counted);
        if (outcome || stopping()) {
            return {};
        }
        if (auto* final_failure = std::get_if<RangeFetchFailure>(&outcome.error())) {
            return std::unexpected(std::move(*final_failure));
        }
        if (attempt_number == options_.retry_pauses.size()) {
            return std::unexpected(failed(std::move(std::get<Retryable>(outcome.error()).failure)));
        }
        pause(options_.retry_pauses[attempt_number]);
    }
}

// --- the fetch: workers taking requests, progress told on the caller's thread ---

void RangeFetch::add_received(std::uint64_t bytes) {
    {
        const std::lock_guard lock(mutex_);
        received_ += bytes;
    }
    changed_.notify_all();
}

void RangeFetch::stop_with(RangeFetchFailure failure) {
    {
        const std::lock_guard lock(mutex_);
        if (!failure_) {
            failure_ = std::move(failure);
        }
        stop_ = true;
    }
    changed_.notify_all();
}

void RangeFetch::pause(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, pause, [this] { return stopping(); });
}

void RangeFetch::work(std::span<const RangeRequest> requests) {
    while (!stopping()) {
        const std::size_t index = next_request_.fetch_add(1);
        if (index >= requests.size()) {
            break;
        }
        if (auto fetched = fetch(requests[index]); !fetched) {
            stop_with(std::move(fetched.error()));
        }
    }
    {
        const std::lock_guard lock(mutex_);
        --running_;
    }
    changed_.notify_all();
}

std::expected<void, RangeFetchFailure> RangeFetch::run(std::span<const RangeRequest> requests,
                                                       RangeProgress* progress) {
    std::uint64_t total = 0;
    for (const RangeRequest& request : requests) {
        total += request.length;
    }
    const std::size_t count = std::clamp<std::size_t>(options_.connections, 1, requests.size());
    std::vector<std::jthread> workers;
    workers.reserve(count);
    running_ = count;
    for (std::size_t index = 0; index < count; ++index) {
        try {
            workers.emplace_back([this, requests] { work(requests); });
        } catch (const std::system_error&) {
            const std::lock_guard lock(mutex_);
            running_ -= count - index; // the threads that did start take all the requests
            break;
        }
    }
    if (workers.empty()) {
        running_ = 1;
        work(requests); // no thread to be had: the requests one after the other, here
    }
    std::uint64_t told = 0;
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return running_ == 0 || received_ != told; });
        const bool finished = running_ == 0;
        const std::uint64_t received = received_;
        lock.unlock();
        if (progress && received != told) {
            progress->arrived(received, total);
        }
        told = received;
        if (finished) {
            break;
        }
    }
    workers.clear();
    if (failure_) {
        return std::unexpected(std::move(*failure_));
    }
    return {};
}

} // namespace

std::expected<FetchedRanges, RangeFetchFailure>
fetch_ranges(const net::HttpsClient& client, std::string_view url, std::span<const FileRange> ranges,
             std::uint64_t file_size, RangeProgress* progress, const RangeFetchOptions& options) {
    if (!ranges_fit(ranges, file_size)) {
        return std::unexpected(failed(no_byte_range(STATUS_NOT_SATISFIABLE)));
    }
    std::vector<std::uint64_t> starts;
    starts.reserve(ranges.size());
    std::uint64_t size = 0;
    for (const FileRange& range : ranges) {
        starts.push_back(size);
        size += range.length;
    }
    PackageBuffer buffer;
    if (auto reserved = reserve_package(buffer, size); !reserved) {
        return std::unexpected(failed(std::move(reserved.error())));
    }
    buffer.resize(static_cast<std::size_t>(size)); // within the capacity: nothing is written
    if (!ranges.empty()) {
        RangeFetch fetch(client, url, ranges, file_size, options, buffer, starts);
        if (auto fetched = fetch.run(plan_requests(ranges, options), progress); !fetched) {
            return std::unexpected(std::move(fetched.error()));
        }
    }
    return FetchedRanges(std::move(buffer), std::move(starts));
}

// --- a whole small file ---

std::expected<std::vector<std::uint8_t>, DownloadFailure>
fetch_whole(const net::HttpsClient& client, std::string_view url, std::uint64_t limit) {
    auto response = request_package(client, url, std::nullopt);
    if (!response) {
        return std::unexpected(std::move(response.error()));
    }
    if (response->status() != STATUS_OK) {
        return std::unexpected(
            DownloadFailure{.kind = DownloadFailureKind::UnexpectedStatus, .status = response->status()});
    }
    const auto too_large = [limit](std::uint64_t bytes) {
        return DownloadFailure{
            .kind = DownloadFailureKind::SizeMismatch, .bytes = bytes, .expected_bytes = limit};
    };
    // A length announced counts the bytes as sent, which a content-encoding makes other than the body's;
    // curl holds the answer to it either way.
    const auto announced = content_length(*response);
    if (announced && *announced > limit && !response->header("content-encoding")) {
        return std::unexpected(too_large(*announced));
    }
    std::vector<std::uint8_t> body;
    for (;;) {
        const std::size_t before = body.size();
        body.resize(before + net::READ_CHUNK_SIZE);
        auto got = response->read(std::span(body).subspan(before));
        if (!got) {
            return std::unexpected(
                DownloadFailure{.kind = DownloadFailureKind::ReadFailed, .detail = std::move(got.error())});
        }
        body.resize(before + *got);
        if (*got == 0) {
            break;
        }
        if (body.size() > limit) {
            return std::unexpected(too_large(body.size()));
        }
    }
    return body;
}

} // namespace zento
