#include "net/https_client.h"

#include "common/text.h"
#include "net/client_errors.h"
#include "net/header_text.h"
#include "net/transfer.h"
#include "net/trust_store.h"
#include "net/url.h"

#include <algorithm>

namespace zento::net {

struct Response::Impl {
    std::unique_ptr<Transfer> transfer;
};

Response::Response(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, since unique_ptr needs the full type to destroy it. A
// moved-from Response has no Impl, so it may only be destroyed or assigned to.
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

std::uint16_t Response::status() const {
    return static_cast<std::uint16_t>(impl_->transfer->status());
}

std::optional<std::string> Response::header(std::string_view name) const {
    return impl_->transfer->header(name);
}

std::expected<std::size_t, std::string> Response::read(std::span<std::uint8_t> buffer) {
    return impl_->transfer->read(buffer);
}

namespace {

// The URL and the details may carry what a manifest or a server gave: shown as shown_input makes them.
RequestError transport_failure(std::string_view url, FailureKind kind, std::string_view details) {
    // The empty status tells callers that the failure came from the transport, not from an HTTP
    // status.
    return RequestError{std::nullopt, fill_text(text::TRANSPORT_FAILURE,
                                                {shown_input(url), to_string(kind), shown_input(details)})};
}

// url (as the caller or a location header gave it) in absolute form, when its scheme is https.
std::expected<std::string, RequestError> https_url(const std::string& url, const std::string& base) {
    auto parsed = parse_url(url, base);
    if (!parsed) {
        return std::unexpected(transport_failure(url, FailureKind::BadUrl, parsed.error()));
    }
    if (parsed->scheme == "https") {
        return std::move(parsed->url);
    }
    if (parsed->scheme == "http") {
        return std::unexpected(transport_failure(parsed->url, FailureKind::InsecureScheme, text::ONLY_HTTPS));
    }
    return std::unexpected(transport_failure(parsed->url, FailureKind::UnknownScheme, parsed->scheme));
}

bool is_redirect(long status) {
    return status >= FIRST_REDIRECT_STATUS && status <= LAST_REDIRECT_STATUS;
}

} // namespace

HttpsClient::HttpsClient(Trust trust, TransferLimits limits)
    : trust_(TrustStore::of(trust.embedded_roots, trust.extra_roots_pem)), limits_(limits),
      pool_(ConnectionPool::make()) {}

std::expected<Response, RequestError> HttpsClient::send(const Request& request) const {
    const TransferSettings settings{trust_, limits_, pool_};
    auto url = https_url(request.url, {});
    if (!url) {
        return std::unexpected(url.error());
    }
    std::string shown_url = request.url; // the first URL as given, later the absolute redirect targets
    for (long redirects = 0;; ++redirects) {
        auto transfer = Transfer::open(request.method, *url, request.headers, settings);
        if (!transfer) {
            return std::unexpected(
                transport_failure(shown_url, transfer.error().kind, transfer.error().details));
        }
        const long status = (*transfer)->status();
        const auto location = (*transfer)->header("location");
        if (is_redirect(status) && location) {
            if (redirects + 1 == MAX_REDIRECTS) {
                return std::unexpected(transport_failure(
                    shown_url, FailureKind::TooManyRedirects,
                    fill_text(text::MAX_REDIRECTS_REACHED, {std::to_string(MAX_REDIRECTS)})));
            }
            url = https_url(*location, *url);
            if (!url) {
                return std::unexpected(url.error());
            }
            shown_url = *url;
            continue;
        }
        if (status >= FIRST_FAILURE_STATUS) {
            std::string description =
                fill_text(text::STATUS_FAILURE, {shown_input(shown_url), std::to_string(status)});
            if (redirects > 0) {
                description += fill_text(text::REDIRECTED_FROM, {shown_input(request.url)});
            }
            return std::unexpected(RequestError{static_cast<std::uint16_t>(status), std::move(description)});
        }
        return Response(std::make_unique<Response::Impl>(Response::Impl{std::move(*transfer)}));
    }
}

} // namespace zento::net
