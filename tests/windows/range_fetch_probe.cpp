// Fetches byte ranges of one file as the updater does, twice over one client, for a driver that checks the
// bytes and the server's log.
//
//   range_fetch_probe CA_FILE URL FILE_SIZE OUT_FILE OFFSET:LENGTH...
//
// Writes the first fetch's ranges one after the other to OUT_FILE and prints "fetched", "no ranges" or the
// failure's text.

#include "common/whole_file.h"
#include "net/https_client.h"
#include "update/failure_text.h"
#include "update/range_fetch.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<zento::FileRange> range_of(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto offset = number(text.substr(0, colon));
    const auto length = number(text.substr(colon + 1));
    if (!offset || !length) {
        return std::nullopt;
    }
    return zento::FileRange{*offset, *length};
}

int usage() {
    std::fputs("usage: range_fetch_probe CA_FILE URL FILE_SIZE OUT_FILE OFFSET:LENGTH...\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        return usage();
    }
    const auto ca_file = zento::read_whole_file(argv[1]);
    const std::string ca = ca_file ? std::string(ca_file->begin(), ca_file->end()) : std::string();
    const auto file_size = number(argv[3]);
    std::vector<zento::FileRange> ranges;
    for (int index = 5; index < argc; ++index) {
        const auto range = range_of(argv[index]);
        if (!range) {
            return usage();
        }
        ranges.push_back(*range);
    }
    if (ca.empty() || !file_size) {
        return usage();
    }
    const zento::net::HttpsClient client(zento::net::Trust{ca});
    for (int round = 0; round < 2; ++round) {
        auto fetched = zento::fetch_ranges(client, argv[2], ranges, *file_size, nullptr);
        if (!fetched) {
            std::puts(fetched.error().no_ranges ? "no ranges"
                                                : zento::failure_text(fetched.error().download).c_str());
            return 1;
        }
        if (round == 0) {
            std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(fetched->bytes().data()),
                      static_cast<std::streamsize>(fetched->bytes().size()));
        }
    }
    std::puts("fetched");
    return 0;
}
