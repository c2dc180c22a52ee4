#pragma once
// The HTTPS client every request of the updater goes through: HTTP/1.1 over TLS, https only (also across
// redirects), trust from the embedded roots plus extra ones. Connections stay open for the next requests
// of the same client (and of its copies), one request on a connection at a time, from any thread.

#include "net/client_settings.h"
#include "net/embedded_roots.h"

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

class TrustStore;
class ConnectionPool;

// Trust anchors: a table of embedded roots (tests give their own; it must outlive every client) and extra
// ones beyond it (PEM text; empty for the product).
struct Trust {
    std::string extra_roots_pem;
    std::span<const RootCertificate> embedded_roots = mozilla_roots;
};

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    std::string method; // "GET" or "HEAD"
    std::string url;
    std::vector<Header> headers; // beyond the client's standard ones
};

// A request that failed: a final status of 400 or more (status set, body not read) or a transport failure.
struct RequestError {
    std::optional<std::uint16_t> status;
    std::string description;
    bool operator==(const RequestError&) const = default;
};

// An answer with a final status below 400, its body not read yet. Dropping it ends the transfer.
class Response {
public:
    struct Impl;
    explicit Response(std::unique_ptr<Impl> impl);
    Response(Response&&) noexcept;
    Response& operator=(Response&&) noexcept;
    ~Response();

    std::uint16_t status() const;
    // By name without regard to case, white space trimmed; nullopt when missing or not valid header text.
    std::optional<std::string> header(std::string_view name) const;
    // Up to buffer.size() body bytes (decoded when gzip was used); 0 at the end of the body.
    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> buffer);

private:
    std::unique_ptr<Impl> impl_;
};

class HttpsClient {
public:
    // limits: the product's unless a test shortens them.
    explicit HttpsClient(Trust trust = {}, TransferLimits limits = {});
    // Sends the request, following redirects; the answer's body is left for the caller to read.
    std::expected<Response, RequestError> send(const Request& request) const;

private:
    std::shared_ptr<const TrustStore> trust_; // embedded roots, then the extra ones
    TransferLimits limits_;
    std::shared_ptr<ConnectionPool> pool_;
};

} // namespace zento::net
