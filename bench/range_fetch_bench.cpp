// Ranges of one file from nginx over TLS on 127.0.0.1: the ranged fetch on its kept connections (four at
// once, and one) against the same ranges each asked for on a client of its own (a new connection and a full
// TLS handshake per range, one after the other). usage: range_fetch_bench [ranges = 256] [rounds = 7] The two
// alternate round by round; prints each round, the medians with their spread (lowest to highest), the
// connections nginx saw for each, and the load average before and after.

#include "common/temp_dir.h"
#include "common/test_servers.h"
#include "net/https_client.h"
#include "update/range_fetch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using Seconds = std::chrono::duration<double>;

constexpr std::uint64_t RANGE_LENGTH = 4096;
constexpr std::uint64_t RANGE_SPACING = 256 * 1024; // far beyond the merge gap: one request per range

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    std::string five;
    in >> one >> five;
    return one + " " + five;
}

template <class Fetch>
double timed(Fetch fetch) {
    const auto start = std::chrono::steady_clock::now();
    if (!fetch()) {
        return -1;
    }
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

// Each range on a client of its own, one after the other.
bool fetch_one_client_each(const std::string& ca, const std::string& url,
                           std::span<const zento::FileRange> ranges, std::uint64_t size) {
    for (const zento::FileRange& range : ranges) {
        const zento::net::HttpsClient client(zento::net::Trust{ca});
        const zento::RangeFetchOptions options{.connections = 1};
        if (!zento::fetch_ranges(client, url, std::span(&range, 1), size, nullptr, options)) {
            return false;
        }
    }
    return true;
}

struct Summary {
    double median;
    double lowest;
    double highest;
};

Summary summary(std::vector<double> values) {
    std::ranges::sort(values);
    return {values[values.size() / 2], values.front(), values.back()};
}

std::size_t connections_since(const zento::test::NginxServer& nginx, std::size_t first_line) {
    std::set<std::string> connections;
    const auto log = nginx.access_log();
    for (std::size_t i = first_line; i < log.size(); ++i) {
        connections.insert(log[i].substr(log[i].find(" connection=")));
    }
    return connections.size();
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 256;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 7;
    const std::uint64_t size = count * RANGE_SPACING;
    zento::test::TestCa ca;
    zento::test::TempDir root;
    zento::test::write_file(root / "file.bin", std::string(size, 'r'));
    zento::test::NginxServer nginx(ca, root.path());
    const std::string url = nginx.url("/file.bin");
    std::vector<zento::FileRange> ranges;
    for (std::uint64_t i = 0; i < count; ++i) {
        ranges.push_back({i * RANGE_SPACING, RANGE_LENGTH});
    }
    const std::string load_before = load_average();

    std::vector<double> kept;
    std::vector<double> one_kept;
    std::vector<double> fresh;
    std::size_t kept_connections = 0;
    std::size_t one_kept_connections = 0;
    std::size_t fresh_connections = 0;
    const zento::RangeFetchOptions one_connection{.connections = 1};
    for (int round = 0; round < rounds; ++round) {
        // A client per round, as an update run has one.
        std::size_t lines = nginx.access_log().size();
        const zento::net::HttpsClient client(zento::net::Trust{ca.root_pem()});
        kept.push_back(
            timed([&] { return zento::fetch_ranges(client, url, ranges, size, nullptr).has_value(); }));
        kept_connections = connections_since(nginx, lines);
        lines = nginx.access_log().size();
        const zento::net::HttpsClient one_client(zento::net::Trust{ca.root_pem()});
        one_kept.push_back(timed([&] {
            return zento::fetch_ranges(one_client, url, ranges, size, nullptr, one_connection).has_value();
        }));
        one_kept_connections = connections_since(nginx, lines);
        lines = nginx.access_log().size();
        fresh.push_back(timed([&] { return fetch_one_client_each(ca.root_pem(), url, ranges, size); }));
        fresh_connections = connections_since(nginx, lines);
        std::printf("round %d: kept %.3f s, one kept %.3f s, a client each %.3f s\n", round + 1, kept.back(),
                    one_kept.back(), fresh.back());
        if (kept.back() < 0 || one_kept.back() < 0 || fresh.back() < 0) {
            return 1;
        }
    }
    const Summary k = summary(kept);
    const Summary o = summary(one_kept);
    const Summary f = summary(fresh);
    std::printf("%zu ranges of %llu bytes, medians (lowest-highest):\n", count,
                static_cast<unsigned long long>(RANGE_LENGTH));
    std::printf("  kept connections   %.3f s (%.3f-%.3f), %zu connections\n", k.median, k.lowest, k.highest,
                kept_connections);
    std::printf("  one kept           %.3f s (%.3f-%.3f), %zu connections\n", o.median, o.lowest, o.highest,
                one_kept_connections);
    std::printf("  a client each      %.3f s (%.3f-%.3f), %zu connections\n", f.median, f.lowest, f.highest,
                fresh_connections);
    std::printf("load %s -> %s\n", load_before.c_str(), load_average().c_str());
}
