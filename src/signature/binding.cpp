/*
 * Feeds the names one at a time into libsodium's streaming SHA-256, then writes the digest as hex
 * into a single text that ends with the exe name.
 */
#include "signature/binding.h"

#include <array>
#include <cstdint>
#include <sodium.h>

namespace zento::minisign {

std::string instructions_binding(std::string_view exe_filename,
                                 std::span<const std::string> files_to_delete) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    constexpr std::uint8_t end_of_name = 0;
    for (const std::string& name : files_to_delete) {
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(name.data()), name.size());
        // Without the zero byte the lists {"ab", "c"} and {"a", "bc"} would give the same digest.
        crypto_hash_sha256_update(&state, &end_of_name, 1);
    }
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(&state, digest.data());

    std::string binding(BINDING_START);
    binding += "delete-sha256=";
    for (const std::uint8_t byte : digest) {
        constexpr std::string_view digits = "0123456789abcdef";
        // High half first: 0x3f becomes "3f".
        binding += digits[byte >> 4];
        binding += digits[byte & 0x0f];
    }
    binding += " exe=";
    binding += exe_filename;
    return binding;
}

} // namespace zento::minisign
