#pragma once
// One HTTP exchange on a curl handle of its own, in a multi handle lent by the client's pool with the
// connection an earlier exchange left there: started, run until the headers of its final answer are in,
// then its body handed out piece by piece straight into the caller's buffer.

#include "net/client_errors.h"
#include "net/connection_pool.h"
#include "net/curl_handles.h"
#include "net/https_client.h"
#include "net/receive_watch.h"
#include "net/trust_store.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zento::net {

struct TransferSettings {
    std::shared_ptr<const TrustStore> trust;
    TransferLimits limits;
    std::shared_ptr<ConnectionPool> pool; // not null
};

// What ended a transfer before its headers were complete.
struct TransferFailure {
    FailureKind kind;
    std::string details;
};

class Transfer {
public:
    // url: an absolute https URL. Returns once the final answer's headers have arrived.
    static std::expected<std::unique_ptr<Transfer>, TransferFailure> open(const std::string& method,
                                                                          const std::string& url,
                                                                          const std::vector<Header>& headers,
                                                                          const TransferSettings& settings);

    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer();

    long status() const { return status_; }
    std::optional<std::string> header(std::string_view name) const;
    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> buffer);

private:
    Transfer(std::string url, const TransferSettings& settings);
    std::expected<void, TransferFailure> configure(const std::string& method,
                                                   const std::vector<Header>& headers);
    template <typename Ready>
    void run_until(Ready ready);
    template <typename Ready>
    void wait_until(Ready ready);
    void note_arrivals(bool socket_events, std::uint64_t interim_lines_before);
    std::string limit_text() const;
    void collect_result();
    void fail_with(CURLMcode code);
    std::string failure_details(CURLcode code) const;
    std::size_t take_spill(std::span<std::uint8_t> buffer);
    CURLM* multi() const { return lease_.multi(); }

    static CURLcode on_tls_setup(CURL* easy, void* ssl_context, void* self);
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
    void count_header_line(std::string_view line);
    void add_header_line(std::string_view line);
    std::size_t accept_body(const char* data, std::size_t size);

    std::string url_;
    TransferLimits limits_;
    std::shared_ptr<const TrustStore> trust_;
    std::shared_ptr<ConnectionPool> pool_;
    ConnectionPool::Lease lease_; // given back after easy_ has gone
    EasyHandle easy_;
    HeaderList request_headers_;
    std::array<char, CURL_ERROR_SIZE> error_{};

    long status_ = 0;
    bool status_line_seen_ = false;
    bool headers_complete_ = false;
    bool interim_answer_ = false; // the answer whose header lines arrive is a 1xx one
    std::vector<Header> headers_;

    std::span<std::uint8_t> target_; // the caller's buffer while a read runs
    std::size_t filled_ = 0;
    std::vector<std::uint8_t> spill_; // what did not fit into the last read
    std::size_t spill_offset_ = 0;
    bool paused_ = false;
    std::optional<CURLcode> result_; // set when curl has finished

    WaitClock waiting_;
    ReceiveWatch watch_;
    WatchVerdict verdict_ = WatchVerdict::Waiting; // a limit that ended the transfer
    std::uint64_t header_bytes_ = 0;               // of the header lines that count as data
    std::uint64_t interim_lines_ = 0;              // header lines of 1xx answers, which count as nothing
    std::uint64_t counted_bytes_ = 0;              // header and body bytes handed to watch_
};

} // namespace zento::net
