// Opens a ZIP archive from memory several times (the central directory and the checks over every entry)
// and prints the median time.  usage: zip-open-bench ARCHIVE [ROUNDS]

#include "common/whole_file.h"
#include "formats/zip_archive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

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
    // At least one round, so the vector is not empty at the median and at front(); the default 21
    // is odd, so index 21 / 2 = 10 is the true middle.
    const int rounds = argc > 2 ? std::max(1, std::stoi(argv[2])) : 21;
    std::vector<double> milliseconds;
    std::size_t entries = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const auto archive = zento::zip::Archive::open(*bytes);
        // Taken right after open, so neither the error check nor the archive's destruction at the
        // end of the round is counted.
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        // One failed open ends the program, so the times printed are those of successful opens
        // alone.
        if (!archive) {
            std::fprintf(stderr, "%s\n", archive.error().c_str());
            return 1;
        }
        entries = archive->size();
        milliseconds.push_back(took.count());
    }
    // Ascending order puts the fastest time at the front.
    std::ranges::sort(milliseconds);
    std::printf("%zu entries: open %.2f ms (median of %d, fastest %.2f ms)\n", entries,
                milliseconds[milliseconds.size() / 2], rounds, milliseconds.front());
    return 0;
}
