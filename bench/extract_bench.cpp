// extract_bench PACKAGE DIR: reads PACKAGE into memory, then extracts it into DIR (made when missing, as an
// install folder always exists) as the update does.
#include "common/status_channel.h"
#include "common/whole_file.h"
#include "platform/paths.h"
#include "update/extract.h"
#include "update/failure_text.h"

#include <filesystem>
#include <iostream>
#include <system_error>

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
    const auto dir = zento::platform::path_from_utf8(argv[2]);
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    if (made) {
        std::cerr << "cannot make " << argv[2] << ": " << made.message() << '\n';
        return 2;
    }
    auto [sender, receiver] = zento::make_status_channel();
    if (auto extracted = zento::extract_package(sender, *package, dir); !extracted) {
        std::cerr << zento::failure_text(extracted.error()) << '\n';
        return 1;
    }
    return 0;
}
