// Opens a ZIP archive from memory and decodes every entry through an 8 KiB buffer, as the extraction does;
// prints the median time of the opens and the uncompressed throughput.  usage: zip-decode-bench ARCHIVE
// [ROUNDS]

#include "common/whole_file.h"
#include "formats/zip_archive.h"
#include "update/extract.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Bytes decoded, or -1 after a failure (printed).
long long decode_all(const zento::zip::Archive& archive) {
    std::vector<std::uint8_t> buffer(zento::EXTRACT_COPY_BUFFER_SIZE);
    long long total = 0;
    for (std::size_t i = 0; i < archive.size(); ++i) {
        auto reader = archive.open_entry(i);
        if (!reader) {
            std::fprintf(stderr, "%s: %s\n", archive.info(i).name.c_str(), to_string(reader.error()).c_str());
            return -1;
        }
        for (;;) {
            const auto count = reader->read(buffer);
            if (!count) {
                std::fprintf(stderr, "%s: %s\n", archive.info(i).name.c_str(),
                             to_string(count.error()).c_str());
                return -1;
            }
            if (*count == 0) {
                break;
            }
            total += static_cast<long long>(*count);
        }
    }
    return total;
}

// The median time of Archive::open (the central directory and the checks over every entry), in ms.
double median_open_milliseconds(std::span<const std::uint8_t> bytes, int rounds) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const auto archive = zento::zip::Archive::open(bytes);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::ranges::sort(times);
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ARCHIVE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const auto bytes = zento::read_whole_file(argv[1]);
    if (!bytes) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const auto archive = zento::zip::Archive::open(*bytes);
    if (!archive) {
        std::fprintf(stderr, "%s\n", to_string(archive.error()).c_str());
        return 1;
    }
    const int rounds = argc > 2 ? std::max(1, std::stoi(argv[2])) : 1;
    std::printf("%zu entries: open %.2f ms (median of %d)\n", archive->size(),
                median_open_milliseconds(*bytes, rounds), rounds);
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const long long total = decode_all(*archive);
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        if (total < 0) {
            return 1;
        }
        std::printf("%zu entries, %.1f MB in %.3f s: %.1f MB/s\n", archive->size(),
                    static_cast<double>(total) / 1e6, seconds.count(),
                    static_cast<double>(total) / 1e6 / seconds.count());
    }
    return 0;
}
