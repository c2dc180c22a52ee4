// installed-hash-bench DIR [ROUNDS]: the installed files' hashing as an update by the release index does it,
// on all cores, over a tree in DIR (made there when DIR is empty: 256 files of 1 MiB beside 8 of 96 MiB,
// 1 GiB in all). A first round warms the page cache and is not counted; then ROUNDS rounds (5 unless
// given), each printed, and their median with the spread and the machine's load before and after.
#include "common/parallel.h"
#include "update/installed_files.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t SMALL_FILES = 256;
constexpr std::size_t SMALL_SIZE = 1024 * 1024;
constexpr std::size_t LARGE_FILES = 8;
constexpr std::size_t LARGE_SIZE = 96 * 1024 * 1024;

void write_file(const fs::path& path, std::size_t size, std::uint64_t seed) {
    fs::create_directories(path.parent_path());
    std::vector<std::uint64_t> words(size / sizeof(std::uint64_t));
    std::uint64_t state = seed;
    for (auto& word : words) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        word = state;
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(size));
}

std::vector<fs::path> tree(const fs::path& dir) {
    std::vector<fs::path> names;
    for (std::size_t i = 0; i < SMALL_FILES; ++i) {
        names.push_back(fs::path("lib") / ("part" + std::to_string(i / 32)) /
                        ("file" + std::to_string(i) + ".dll"));
    }
    for (std::size_t i = 0; i < LARGE_FILES; ++i) {
        names.push_back(fs::path("data") / ("large" + std::to_string(i) + ".pak"));
    }
    if (fs::is_empty(dir)) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            write_file(dir / names[i], i < SMALL_FILES ? SMALL_SIZE : LARGE_SIZE, i + 1);
        }
    }
    return names;
}

std::string load() {
    std::string text;
    std::getline(std::ifstream("/proc/loadavg"), text);
    return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: installed-hash-bench DIR [ROUNDS]\n";
        return 2;
    }
    const fs::path dir = argv[1];
    const int rounds = argc == 3 ? std::stoi(argv[2]) : 5;
    fs::create_directories(dir);
    const std::vector<fs::path> names = tree(dir);
    const unsigned threads = zento::core_count();
    const std::string load_before = load();
    std::vector<double> rates;
    for (int round = 0; round <= rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const auto files = zento::hash_installed_files(dir, names, threads);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::uint64_t bytes = 0;
        for (const auto& file : files) {
            bytes += file.size;
        }
        const double rate = static_cast<double>(bytes) / took.count() / 1e9;
        if (round > 0) {
            rates.push_back(rate);
            std::cout << "round " << round << ": " << std::fixed << std::setprecision(2) << rate << " GB/s ("
                      << bytes << " bytes in " << std::setprecision(3) << took.count() << " s)\n";
        }
    }
    std::ranges::sort(rates);
    std::cout << std::fixed << std::setprecision(2) << "median " << rates[rates.size() / 2]
              << " GB/s, spread " << rates.front() << "-" << rates.back() << ", " << threads
              << " threads, load " << load_before << " before, " << load() << " after\n";
    return 0;
}
