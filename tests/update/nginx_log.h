#pragma once
// nginx writes an access-log line once it has sent the answer, so the last line may come a moment after
// the client has the whole answer.

#include "common/test_servers.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace zento::test {

// The access log once it has at least count lines, or as it is after 5 seconds.
inline std::vector<std::string> access_log_of(const NginxServer& server, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<std::string> lines = server.access_log();
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lines = server.access_log();
    }
    return lines;
}

} // namespace zento::test
