#include "net/https_client.h"

namespace zento::net {
struct Response::Impl {};
Response::Response(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;
std::uint16_t Response::status() const {
    return 0;
}
std::optional<std::string> Response::header(std::string_view) const {
    return std::nullopt;
}
std::expected<std::size_t, std::string> Response::read(std::span<std::uint8_t>) {
    return std::unexpected("HTTPS client not built yet");
}
HttpsClient::HttpsClient(Trust trust) : trust_(std::move(trust)) {}
std::expected<Response, RequestError> HttpsClient::send(const Request&) const {
    return std::unexpected(RequestError{std::nullopt, "HTTPS client not built yet"});
}
} // namespace zento::net
