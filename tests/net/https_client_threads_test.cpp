#include "common/temp_dir.h"
#include "common/test_servers.h"
#include "net/https_client.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace zento::net {
namespace {

// The whole body, or the read's failure text.
std::string body_of(Response& response) {
    std::string body;
    std::vector<std::uint8_t> buffer(64);
    for (;;) {
        auto count = response.read(buffer);
        if (!count) {
            return count.error();
        }
        if (*count == 0) {
            return body;
        }
        body.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*count));
    }
}

std::string body_or_failure(std::expected<Response, RequestError> response) {
    return response ? body_of(*response) : response.error().description;
}

// What request(thread) gives, called requests times on each of threads threads at once.
std::vector<std::vector<std::string>> bodies_from_threads(int threads, int requests,
                                                          const std::function<std::string(int)>& request) {
    std::vector<std::vector<std::string>> bodies(static_cast<std::size_t>(threads));
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            for (int i = 0; i < requests; ++i) {
                bodies[static_cast<std::size_t>(t)].push_back(request(t));
            }
        });
    }
    for (auto& thread : running) {
        thread.join();
    }
    return bodies;
}

// Clients on several threads share the parsed roots; one with other roots replaces the cached store while
// the others' connections still verify against theirs.
TEST(HttpsClientThreads, ClientsOnSeveralThreadsShareTheTrustStore) {
    const test::TestCa ca;
    const test::TempDir root;
    test::write_file(root / "file.txt", "shared");
    const test::NginxServer nginx(ca, root.path());
    constexpr int THREADS = 4;
    constexpr int REQUESTS = 5;

    const auto bodies = bodies_from_threads(THREADS, REQUESTS, [&](int thread) {
        // Every other thread adds a second copy of the root: a different cache key, the same trust.
        const std::string extra = thread % 2 == 0 ? ca.root_pem() : ca.root_pem() + ca.root_pem();
        const HttpsClient client(Trust{extra});
        return body_or_failure(client.send(Request{"GET", nginx.url("/file.txt"), {}}));
    });
    for (const auto& thread_bodies : bodies) {
        EXPECT_EQ(thread_bodies, std::vector<std::string>(REQUESTS, "shared"));
    }
}

// One client on several threads: each request on a connection of its own while it runs, the connections
// kept and taken again by the requests that follow, whichever thread sends them.
TEST(HttpsClientThreads, OneClientOnSeveralThreadsKeepsAConnectionEach) {
    const test::TestCa ca;
    const test::TempDir root;
    test::write_file(root / "file.txt", "kept");
    const test::NginxServer nginx(ca, root.path());
    const HttpsClient client(Trust{ca.root_pem()});
    constexpr int THREADS = 4;
    constexpr int REQUESTS = 6;

    const auto bodies = bodies_from_threads(THREADS, REQUESTS, [&](int) {
        return body_or_failure(client.send(Request{"GET", nginx.url("/file.txt"), {}}));
    });
    for (const auto& thread_bodies : bodies) {
        EXPECT_EQ(thread_bodies, std::vector<std::string>(REQUESTS, "kept"));
    }
    std::set<std::string> connections;
    std::vector<std::string> log = nginx.access_log();
    for (int wait = 0; log.size() < THREADS * REQUESTS && wait < 250; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // nginx logs an answer once sent
        log = nginx.access_log();
    }
    ASSERT_EQ(log.size(), std::size_t{THREADS * REQUESTS});
    for (const auto& line : log) {
        connections.insert(line.substr(line.find(" connection=")));
    }
    EXPECT_LE(connections.size(), std::size_t{THREADS}) << "connections of " << log.size() << " requests";
}

} // namespace
} // namespace zento::net
