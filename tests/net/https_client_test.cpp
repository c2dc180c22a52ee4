#include "common/temp_dir.h"
#include "common/test_servers.h"
#include "net/https_client.h"

#include <gtest/gtest.h>
#include <set>

namespace zento::net {
namespace {

using test::Answer;
using test::ScriptedServer;
using test::ServerCert;
using test::TestCa;

constexpr auto SHORT_STALL = std::chrono::milliseconds(400);

struct Body {
    std::string bytes;
    std::optional<std::string> error;
};

// Reads the whole body chunk by chunk.
Body read_all(Response& response, std::size_t chunk = 7) {
    Body body;
    std::vector<std::uint8_t> buffer(chunk);
    for (;;) {
        auto count = response.read(buffer);
        if (!count) {
            body.error = count.error();
            return body;
        }
        if (*count == 0) {
            return body;
        }
        EXPECT_LE(*count, chunk);
        body.bytes.append(reinterpret_cast<const char*>(buffer.data()), *count);
    }
}

std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('a' + i % 23);
    }
    return text;
}

Request get(std::string url, std::vector<Header> headers = {}) {
    return Request{"GET", std::move(url), std::move(headers)};
}

class HttpsClientTest : public ::testing::Test {
protected:
    TestCa ca;
    HttpsClient client{Trust{ca.root_pem()}, SHORT_STALL};
};

class ScriptedTest : public HttpsClientTest {
protected:
    ScriptedServer server{ca};
};

TEST_F(ScriptedTest, GivesTheBodyInPiecesOfAtMostTheAskedSize) {
    const std::string body = pattern(300'001);
    server.answer("/file", Answer{.body = body});
    auto response = client.send(get(server.url("/file")));
    ASSERT_TRUE(response) << response.error().description;
    EXPECT_EQ(response->status(), 200);
    const Body read = read_all(*response, 1000);
    EXPECT_FALSE(read.error);
    EXPECT_EQ(read.bytes, body);
}

} // namespace
} // namespace zento::net
