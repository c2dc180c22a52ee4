// download_bench URL CA_FILE [PUBLIC_KEY_FILE SIGNATURE_FILE]: one package download into memory, as the
// updater does it; prints the size. With a key and a signature, the package is checked as the updater checks
// it: hashed where its bytes land while they arrive, verified after the last.
#include "common/status_channel.h"
#include "common/whole_file.h"
#include "net/https_client.h"
#include "signature/minisign.h"
#include "signature/release_statement.h"
#include "update/download.h"
#include "update/failure_text.h"
#include "update/package_signature.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string file_text(const char* path) {
    const auto bytes = zento::read_whole_file(path).value_or(std::vector<std::uint8_t>{});
    return {bytes.begin(), bytes.end()};
}

// The check of the signature in signature_path by the key in key_path; nothing when either does not parse.
std::optional<zento::PackageCheck> package_check(const char* key_path, const char* signature_path) {
    auto key = zento::minisign::parse_public_key(file_text(key_path));
    auto signature = zento::minisign::parse_signature(file_text(signature_path));
    if (!key || !signature) {
        return std::nullopt;
    }
    // The bench weighs the hashing alone: the statement is whatever the comment states.
    return std::optional<zento::PackageCheck>(std::in_place, *signature, *key,
                                              zento::minisign::signed_statement(signature->trusted_comment)
                                                  .value_or(zento::minisign::ReleaseStatement{}));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::cerr << "usage: download_bench URL CA_FILE [PUBLIC_KEY_FILE SIGNATURE_FILE]\n";
        return 2;
    }
    std::optional<zento::PackageCheck> check =
        argc == 5 ? package_check(argv[3], argv[4]) : std::optional<zento::PackageCheck>();
    if (argc == 5 && !check) {
        std::cerr << "the key or the signature does not parse\n";
        return 2;
    }
    const zento::net::HttpsClient client(zento::net::Trust{file_text(argv[2])}); // none: no extra root
    auto [sender, receiver] = zento::make_status_channel();                      // the statuses stay unread
    auto package = zento::download_package(sender, client, argv[1], check ? &*check : nullptr);
    if (!package) {
        std::cerr << zento::failure_text(package.error()) << '\n';
        return 1;
    }
    if (check) {
        if (auto verified = check->verify(*package); !verified) {
            std::cerr << zento::failure_text(verified.error()) << '\n';
            return 1;
        }
    }
    std::cout << package->size() << " bytes\n";
    return 0;
}
