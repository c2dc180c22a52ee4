// Download speed of the HTTPS client against curl on the same file, both from nginx over TLS on 127.0.0.1.
// usage: https_client_bench [MiB = 200] [rounds = 5]
// Prints each round and the ratio of the medians (client / curl). The client reads 64 KiB at a time into one
// scratch area and, like curl -o /dev/null, keeps nothing.

#include "common/temp_dir.h"
#include "common/test_servers.h"
#include "net/client_settings.h"
#include "net/https_client.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Seconds = std::chrono::duration<double>;

// Writes mib copies of one 1 MiB block, so the file is exactly mib << 20 bytes, the size that main
// expects back from the client.
void write_big_file(const std::filesystem::path& path, std::size_t mib) {
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) {
        // 131 and 251 share no factor, so the bytes run through 251 values before they repeat: i =
        // 0, 1, 2 give 0, 131 and 262 % 251 = 11.
        block[i] = static_cast<char>(i * 131 % 251);
    }
    for (std::size_t i = 0; i < mib; ++i) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// Seconds for one download, or a negative value when it failed.
double client_download(const zento::net::HttpsClient& client, const std::string& url, std::size_t expected) {
    // The clock starts before the request, so the time covers send as well as the body reads, just
    // as curl's run is timed whole.
    const auto start = std::chrono::steady_clock::now();
    auto response = client.send({"GET", url, {}});
    if (!response) {
        std::fprintf(stderr, "%s\n", response.error().description.c_str());
        return -1;
    }
    std::vector<std::uint8_t> scratch(zento::net::READ_CHUNK_SIZE);
    std::size_t total = 0;
    for (;;) {
        auto count = response->read(scratch);
        if (!count) {
            std::fprintf(stderr, "%s\n", count.error().c_str());
            return -1;
        }
        if (*count == 0) {
            break;
        }
        total += *count;
    }
    const double seconds = Seconds(std::chrono::steady_clock::now() - start).count();
    // A body that ends early without a read error still counts as a failure, since a short
    // transfer would look fast.
    return total == expected ? seconds : -1;
}

double curl_download(const std::filesystem::path& ca_file, const std::string& url) {
    const std::string command = "curl -sS --http1.1 -o /dev/null --cacert '" + ca_file.string() + "' " + url;
    // The time includes starting the shell and curl's process, which weighs less the larger the
    // file is.
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        return -1;
    }
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's rounds in order. values must not be empty; an even
// count gives the upper middle: 1, 2, 3, 4 gives values[2] = 3.
double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 200;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
    zento::test::TestCa ca;
    zento::test::TempDir root;
    write_big_file(root / "package.bin", mib);
    zento::test::write_file(root / "ca.pem", ca.root_pem());
    // Started once the package is in place, and destroyed before root and ca because they were
    // declared earlier, so the served folder outlives the server object.
    zento::test::NginxServer nginx(ca, root.path());
    const zento::net::HttpsClient client(zento::net::Trust{ca.root_pem()});
    const std::string url = nginx.url("/package.bin");

    std::vector<double> client_times;
    std::vector<double> curl_times;
    for (int round = 0; round < rounds; ++round) {
        client_times.push_back(client_download(client, url, mib << 20));
        curl_times.push_back(curl_download(root / "ca.pem", url));
        std::printf("round %d: client %.3f s, curl %.3f s\n", round + 1, client_times.back(),
                    curl_times.back());
        // Stops before a -1 can enter the medians.
        if (client_times.back() < 0 || curl_times.back() < 0) {
            return 1;
        }
    }
    std::printf("%zu MiB, median client %.3f s, curl %.3f s, ratio %.2f\n", mib, median(client_times),
                median(curl_times), median(client_times) / median(curl_times));
}
