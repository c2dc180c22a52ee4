// Index of this file:
//   - curl codes and header texts
//   - opening and configuring a transfer
//   - running curl and watching for stalls
//   - the answer's headers and the caller's reads
//   - curl callbacks for TLS, header lines and body

#include "net/transfer.h"

#include "common/text.h"
#include "net/client_settings.h"
#include "net/header_text.h"
#include "net/tls_floor.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace zento::net {

namespace {

// --- curl codes and header texts ---

std::string user_agent() {
    return std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version;
}

// The transport failure kind of a curl code met before the answer's headers were complete.
FailureKind failure_kind(CURLcode code, bool status_line_seen) {
    switch (code) {
    case CURLE_URL_MALFORMAT:
        return FailureKind::BadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return FailureKind::DnsFailed;
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT: // only the connect time limit is curl's own
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return FailureKind::ConnectionFailed;
    case CURLE_WEIRD_SERVER_REPLY:
        return status_line_seen ? FailureKind::BadHeader : FailureKind::BadStatus;
    case CURLE_UNSUPPORTED_PROTOCOL: // the scheme is checked before; here the answer is not HTTP/1.x
        return FailureKind::BadStatus;
    default:
        return FailureKind::NetworkError;
    }
}

// "HTTP/1.1 100 Continue": an interim answer, the final one still to come.
bool is_interim_status_line(std::string_view line) {
    // In "HTTP/1.1 100 Continue" the space is at index 8 and '1', the first digit of a 1xx status,
    // follows it; "HTTP/1.1 200 OK" gives '2'.
    const auto space = line.find(' ');
    return space != std::string_view::npos && space + 1 < line.size() && line[space + 1] == '1';
}

bool has_header(const std::vector<Header>& headers, std::string_view name) {
    return std::ranges::any_of(headers,
                               [name](const Header& header) { return same_header_name(header.name, name); });
}

std::string header_line(const Header& header) {
    // curl sends "Name;" as a header with an empty value ("Name:" would remove it).
    return header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
}

std::string seconds_text(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) {
        return std::to_string(duration.count() / 1000);
    }
    return fixed_decimal(static_cast<double>(duration.count()) / 1000.0, 3);
}

} // namespace

// --- opening and configuring a transfer ---

Transfer::Transfer(std::string url, const TransferSettings& settings)
    : url_(std::move(url)), limits_(settings.limits), trust_(settings.trust), pool_(settings.pool),
      lease_(settings.pool->lend()), easy_(curl_easy_init()), watch_(settings.limits) {}

// A transfer removed before its end closes its connection; one that has ended leaves it to the pool. A body
// read to its last byte may not have ended yet for curl (the last bytes handed out when a pause ended): one
// more turn, which does not wait, lets curl see its end.
Transfer::~Transfer() {
    if (multi() && easy_) {
        if (!result_) {
            int running = 0;
            curl_multi_perform(multi(), &running);
            collect_result();
        }
        curl_multi_remove_handle(multi(), easy_.get());
    }
}

std::expected<std::unique_ptr<Transfer>, TransferFailure> Transfer::open(const std::string& method,
                                                                         const std::string& url,
                                                                         const std::vector<Header>& headers,
                                                                         const TransferSettings& settings) {
    if (!curl_ready()) {
        return std::unexpected(
            TransferFailure{FailureKind::NetworkError, curl_easy_strerror(CURLE_FAILED_INIT)});
    }
    // configure gives curl this object's address for its callbacks, so the transfer lives on the
    // heap and only the pointer to it moves.
    std::unique_ptr<Transfer> transfer(new Transfer(url, settings));
    if (auto configured = transfer->configure(method, headers); !configured) {
        return std::unexpected(configured.error());
    }
    transfer->run_until([&t = *transfer] { return t.headers_complete_; });
    // Checked first: an answer whose headers arrived counts as open even if the transfer failed in
    // the same round; read reports that failure later.
    if (transfer->headers_complete_) {
        return transfer;
    }
    if (transfer->verdict_ != WatchVerdict::Waiting) {
        return std::unexpected(TransferFailure{FailureKind::NetworkError, transfer->limit_text()});
    }
    const CURLcode code = transfer->result_.value_or(CURLE_GOT_NOTHING);
    // An exchange that curl ends without error but also without final headers is still a failure,
    // so CURLE_OK becomes CURLE_GOT_NOTHING.
    const CURLcode reported = code == CURLE_OK ? CURLE_GOT_NOTHING : code;
    return std::unexpected(TransferFailure{failure_kind(reported, transfer->status_line_seen_),
                                           transfer->failure_details(reported)});
}

std::expected<void, TransferFailure> Transfer::configure(const std::string& method,
                                                         const std::vector<Header>& headers) {
    CURL* easy = easy_.get();
    if (!multi() || !easy) {
        return std::unexpected(
            TransferFailure{FailureKind::NetworkError, curl_easy_strerror(CURLE_OUT_OF_MEMORY)});
    }
    std::vector<std::string> lines;
    for (const Header& header : headers) {
        lines.push_back(header_line(header));
    }
    // curl decodes a gzip body only with its accept-encoding setting on, which also offers gzip. A caller's
    // accept-encoding replaces that offer; a ranged request withdraws it ("Name:" removes a header of
    // curl's).
    if (has_header(headers, "range") && !has_header(headers, "accept-encoding")) {
        lines.emplace_back("Accept-Encoding:");
    }
    for (const std::string& line : lines) {
        curl_slist* extended = curl_slist_append(request_headers_.get(), line.c_str());
        if (!extended) {
            return std::unexpected(
                TransferFailure{FailureKind::NetworkError, curl_easy_strerror(CURLE_OUT_OF_MEMORY)});
        }
        static_cast<void>(request_headers_.release());
        request_headers_.reset(extended);
    }
    const std::string agent = user_agent();
    const long connect_ms = std::chrono::duration_cast<std::chrono::milliseconds>(CONNECT_TIMEOUT).count();

    CURLcode code = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) {
            code = curl_easy_setopt(easy, option, value);
        }
    };
    set(CURLOPT_ERRORBUFFER, error_.data());
    set(CURLOPT_URL, url_.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 0L); // redirects are followed hop by hop by the client
    set(CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
    set(CURLOPT_PROXY, "");
    set(CURLOPT_NOPROXY, "*");
    // Connections stay open for the client's next requests, and new ones resume the TLS sessions of earlier
    // ones; both only within this client, whose trust they were checked against.
    set(CURLOPT_SHARE, pool_->tls_sessions());
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // No CA file or directory of the system: the roots come from the client's own store.
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_SSL_CTX_FUNCTION, &Transfer::on_tls_setup);
    set(CURLOPT_SSL_CTX_DATA, this);
    if (code == CURLE_OK) {
        code = set_tls_floor(easy);
    }
    set(CURLOPT_USERAGENT, agent.c_str());
    set(CURLOPT_BUFFERSIZE, static_cast<long>(READ_CHUNK_SIZE));
    set(CURLOPT_ACCEPT_ENCODING, "gzip");
    set(CURLOPT_HTTPHEADER, request_headers_.get());
    if (method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (method == "GET") {
        set(CURLOPT_HTTPGET, 1L);
    } else {
        set(CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    set(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    set(CURLOPT_WRITEDATA, this);
    if (code != CURLE_OK) {
        return std::unexpected(TransferFailure{failure_kind(code, false), failure_details(code)});
    }
    if (const CURLMcode added = curl_multi_add_handle(multi(), easy); added != CURLM_OK) {
        return std::unexpected(TransferFailure{FailureKind::NetworkError, curl_multi_strerror(added)});
    }
    return {};
}

// --- running curl and watching for stalls ---

template <typename Ready>
void Transfer::run_until(Ready ready) {
    waiting_.start();
    wait_until(ready);
    waiting_.stop();
}

template <typename Ready>
void Transfer::wait_until(Ready ready) {
    int socket_events = 0;
    while (!ready() && !result_) {
        const std::uint64_t interim_lines_before = interim_lines_;
        int running = 0;
        if (const CURLMcode code = curl_multi_perform(multi(), &running); code != CURLM_OK) {
            fail_with(code);
            return;
        }
        note_arrivals(socket_events > 0, interim_lines_before);
        collect_result();
        if (ready() || result_) {
            return;
        }
        const WaitDuration now = waiting_.now();
        verdict_ = watch_.verdict(now);
        if (verdict_ != WatchVerdict::Waiting) {
            return;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(watch_.deadline() - now).count();
        if (const CURLMcode code =
                curl_multi_poll(multi(), nullptr, 0,
                                static_cast<int>(std::clamp<long long>(wait, 1, INT_MAX)), &socket_events);
            code != CURLM_OK) {
            fail_with(code);
            return;
        }
    }
}

// Counted are the header lines of the answers that are not interim ones and the body as it came over the
// wire (before gzip decoding). Bytes curl holds without handing them out yet (part of a header line,
// TLS records) show only as socket events: they keep the transfer from stalling but count nothing, and
// events that brought nothing but lines of interim answers count as nothing at all.
void Transfer::note_arrivals(bool socket_events, std::uint64_t interim_lines_before) {
    curl_off_t body_bytes = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_SIZE_DOWNLOAD_T, &body_bytes);
    const std::uint64_t total =
        header_bytes_ + static_cast<std::uint64_t>(std::max<curl_off_t>(body_bytes, 0));
    // Both parts are running totals, so only the growth is reported: with 300 header bytes already
    // counted and 1000 body bytes since, total is 1300 and 1000 go to the watch.
    if (total > counted_bytes_) {
        watch_.counted(static_cast<std::size_t>(total - counted_bytes_), waiting_.now());
        counted_bytes_ = total;
    } else if (socket_events && interim_lines_ == interim_lines_before) {
        watch_.seen(waiting_.now());
    }
}

std::string Transfer::limit_text() const {
    if (verdict_ == WatchVerdict::Stalled) {
        return fill_text(text::NO_DATA_RECEIVED, {seconds_text(limits_.stall_timeout)});
    }
    return fill_text(text::LOW_SPEED,
                     {std::to_string(limits_.low_speed_bytes), seconds_text(limits_.low_speed_time)});
}

void Transfer::fail_with(CURLMcode code) {
    // Ends the transfer for wait_until and for later reads. The copy below stops one byte short,
    // leaving the last byte of error_ for the terminator.
    result_ = CURLE_RECV_ERROR;
    std::strncpy(error_.data(), curl_multi_strerror(code), error_.size() - 1);
}

void Transfer::collect_result() {
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi(), &queued)) {
        if (message->msg == CURLMSG_DONE) {
            result_ = message->data.result;
        }
    }
}

std::string Transfer::failure_details(CURLcode code) const {
    return error_[0] != '\0' ? std::string(error_.data()) : std::string(curl_easy_strerror(code));
}

// --- the answer's headers and the caller's reads ---

std::optional<std::string> Transfer::header(std::string_view name) const {
    for (const Header& header : headers_) {
        if (same_header_name(header.name, name)) {
            // The first header of that name decides: if its value is not valid header text the
            // result is nullopt, even when a later one would pass.
            return header_value_text(header.value);
        }
    }
    return std::nullopt;
}

std::expected<std::size_t, std::string> Transfer::read(std::span<std::uint8_t> buffer) {
    if (buffer.empty()) {
        return 0;
    }
    // Spilled bytes precede anything curl still holds, so they go out first, without driving curl.
    if (spill_offset_ < spill_.size()) {
        return take_spill(buffer);
    }
    if (!result_ && verdict_ == WatchVerdict::Waiting) {
        // Set before curl is resumed, because curl_easy_pause may call on_body at once with the
        // data it held back.
        target_ = buffer;
        filled_ = 0;
        if (paused_) {
            paused_ = false;
            if (const CURLcode code = curl_easy_pause(easy_.get(), CURLPAUSE_CONT); code != CURLE_OK) {
                result_ = code;
            }
        }
        run_until([this] { return filled_ > 0; });
        target_ = {};
        // Received bytes win over a failure met in the same round; a later read reports it.
        if (filled_ > 0) {
            return filled_;
        }
    }
    if (verdict_ != WatchVerdict::Waiting) {
        return std::unexpected(fill_text(text::READ_FAILURE, {shown_input(url_), limit_text()}));
    }
    // With no bytes and no limit reached, only result_ can have ended the wait, so it has a value.
    // Later reads come back here and give the same error or 0 again.
    if (*result_ != CURLE_OK) {
        return std::unexpected(
            fill_text(text::READ_FAILURE, {shown_input(url_), shown_input(failure_details(*result_))}));
    }
    return 0;
}

std::size_t Transfer::take_spill(std::span<std::uint8_t> buffer) {
    // With 100 spilled bytes and buffers of 40, reads return 40, 40 and 20; then spill_offset_
    // equals the size and read turns to curl again.
    const std::size_t count = std::min(buffer.size(), spill_.size() - spill_offset_);
    std::memcpy(buffer.data(), spill_.data() + spill_offset_, count);
    spill_offset_ += count;
    return count;
}

// --- curl callbacks for TLS, header lines and body ---

CURLcode Transfer::on_tls_setup(CURL*, void* ssl_context, void* self) {
    static_cast<Transfer*>(self)->trust_->install(ssl_context);
    install_tls_floor(ssl_context);
    return CURLE_OK;
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    const std::string_view line(data, size * count);
    transfer.count_header_line(line);
    transfer.add_header_line(line);
    return size * count;
}

void Transfer::count_header_line(std::string_view line) {
    if (!headers_complete_ && line.starts_with("HTTP/")) {
        interim_answer_ = is_interim_status_line(line);
    }
    if (interim_answer_) {
        ++interim_lines_;
    } else {
        header_bytes_ += line.size();
    }
}

void Transfer::add_header_line(std::string_view line) {
    if (headers_complete_) {
        return; // trailers of a chunked body
    }
    if (line.starts_with("HTTP/")) {
        status_line_seen_ = true;
        // A new status line starts a new answer, so headers of an interim one do not mix with the
        // final ones.
        headers_.clear();
        return;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    // The blank line ends one answer's headers: after a 100 open keeps waiting, after a 200 it can
    // return.
    if (line.empty()) {
        long code = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200) { // 1xx answers are interim; the final one follows
            status_ = code;
            headers_complete_ = true;
        }
        return;
    }
    // Split at the first colon only: "Location: /a:b" gives the value " /a:b", whose blank
    // header_value_text trims later. A line without a colon is dropped.
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        headers_.push_back(Header{std::string(line.substr(0, colon)), std::string(line.substr(colon + 1))});
    }
}

std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    return transfer.accept_body(data, size * count);
}

// Copies into the caller's buffer; what does not fit waits in the spill area. Without room (no read
// running, or the buffer full) curl is paused and keeps the data until the next read.
std::size_t Transfer::accept_body(const char* data, std::size_t size) {
    const std::size_t room = target_.size() > filled_ ? target_.size() - filled_ : 0; // none between reads
    if (room == 0) {
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    const std::size_t taken = std::min(room, size);
    std::memcpy(target_.data() + filled_, data, taken);
    filled_ += taken;
    if (taken < size) {
        spill_.assign(data + taken, data + size);
        spill_offset_ = 0;
    }
    return size;
}

} // namespace zento::net
