// The product's limits at their own scale: a server that sends one byte every 50 s, in the head or in the
// body, fails the request after 60 s. About a minute; both requests run at the same time.
#include "common/test_servers.h"
#include "net/https_client.h"

#include <future>
#include <gtest/gtest.h>

namespace zento::net {
namespace {

using namespace std::chrono_literals;

std::string failure_of(const HttpsClient& client, const std::string& url) {
    auto response = client.send(Request{"GET", url, {}});
    if (!response) {
        return response.error().description;
    }
    std::vector<std::uint8_t> buffer(65'536);
    for (;;) {
        auto count = response->read(buffer);
        if (!count) {
            return count.error();
        }
        if (*count == 0) {
            return "the whole body arrived";
        }
    }
}

TEST(HttpsClientSlowServer, OneByteEvery50SecondsFailsAfter60SecondsWithTheLowSpeedText) {
    const test::TestCa ca;
    test::ScriptedServer server(ca);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
    server.answer("/body", test::Answer{.raw = head + std::string(100, 'b'),
                                        .pace = test::Pace{.after = head.size(), .bytes = 1, .every = 50s}});
    server.answer("/head", test::Answer{.raw = "HTTP/1.1 200 OK\r\nX-Slow: aaaa\r\n\r\n",
                                        .pace = test::Pace{.after = 20, .bytes = 1, .every = 50s}});
    const HttpsClient client(Trust{ca.root_pem()}); // the product's limits
    const auto started = std::chrono::steady_clock::now();
    auto body = std::async(std::launch::async, [&] { return failure_of(client, server.url("/body")); });
    auto head_failure = failure_of(client, server.url("/head"));
    const std::string body_failure = body.get();
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(head_failure, server.url("/head") + ": Network Error: less than 1024 bytes received in 60 s");
    EXPECT_EQ(body_failure, server.url("/body") +
                                ": error reading the response body: less than 1024 bytes received in 60 s");
    EXPECT_GE(took, 60s);
    EXPECT_LT(took, 90s);
}

} // namespace
} // namespace zento::net
