#pragma once
// Key pairs made by minisign 0.11 when the build is configured, as the bytes of their files.

#include <span>
#include <string_view>

namespace zento::test_keys {

extern const std::span<const unsigned char> plain_secret; // minisign -G -W: unencrypted
extern const std::span<const unsigned char> plain_public;
extern const std::span<const unsigned char> encrypted_secret; // minisign -G with ENCRYPTED_KEY_PASSWORD
extern const std::span<const unsigned char> encrypted_public;

inline std::string_view text(std::span<const unsigned char> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace zento::test_keys
