// download_bench URL CA_FILE: one package download into memory, as the updater does it; prints the size.
#include "main/status.h"
#include "net/https_client.h"
#include "update/download.h"

#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: download_bench URL CA_FILE\n";
        return 2;
    }
    std::ifstream ca_file(argv[2], std::ios::binary);
    std::ostringstream ca;
    ca << ca_file.rdbuf();
    const zento::net::HttpsClient client(zento::net::Trust{ca.str()});
    auto [sender, receiver] = zento::make_status_channel(); // the statuses stay unread
    auto package = zento::download_package(sender, client, argv[1]);
    if (!package) {
        std::cerr << package.error() << '\n';
        return 1;
    }
    std::cout << package->size() << " bytes\n";
    return 0;
}
