// extract_bench PACKAGE DIR: reads PACKAGE into memory, then extracts it into DIR as the update does.
#include "common/status_channel.h"
#include "common/whole_file.h"
#include "platform/platform.h"
#include "update/extract.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: extract_bench PACKAGE DIR\n";
        return 2;
    }
    const auto package = zento::read_whole_file(argv[1]);
    if (!package) {
        std::cerr << "cannot read " << argv[1] << '\n';
        return 2;
    }
    auto [sender, receiver] = zento::make_status_channel();
    if (auto extracted = zento::extract_package(sender, *package, zento::platform::path_from_utf8(argv[2]));
        !extracted) {
        std::cerr << extracted.error() << '\n';
        return 1;
    }
    return 0;
}
