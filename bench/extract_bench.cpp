// extract_bench PACKAGE DIR: reads PACKAGE into memory, then extracts it into DIR as the update does.
#include "main/status.h"
#include "platform/platform.h"
#include "update/extract.h"

#include <fstream>
#include <iostream>
#include <vector>

namespace {
std::vector<std::uint8_t> read_whole(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: extract_bench PACKAGE DIR\n";
        return 2;
    }
    const auto package = read_whole(argv[1]);
    if (package.empty()) {
        std::cerr << "cannot read " << argv[1] << '\n';
        return 2;
    }
    auto [sender, receiver] = zento::make_status_channel();
    if (auto extracted = zento::extract_package(sender, package, zento::platform::path_from_utf8(argv[2]));
        !extracted) {
        std::cerr << extracted.error() << '\n';
        return 1;
    }
    return 0;
}
