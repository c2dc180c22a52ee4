// download_bench URL CA_FILE: one package download into memory, as the updater does it; prints the size.
#include "common/status_channel.h"
#include "common/whole_file.h"
#include "net/https_client.h"
#include "update/download.h"
#include "update/failure_text.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: download_bench URL CA_FILE\n";
        return 2;
    }
    const auto ca =
        zento::read_whole_file(argv[2]).value_or(std::vector<std::uint8_t>{}); // none: no extra root
    const zento::net::HttpsClient client(zento::net::Trust{std::string(ca.begin(), ca.end())});
    auto [sender, receiver] = zento::make_status_channel(); // the statuses stay unread
    auto package = zento::download_package(sender, client, argv[1]);
    if (!package) {
        std::cerr << zento::failure_text(package.error()) << '\n';
        return 1;
    }
    std::cout << package->size() << " bytes\n";
    return 0;
}
