#pragma once
// The layout of minisign's files: the two-byte algorithm ids, the sizes of keys, ids and signatures, the
// decoded key and signature lines, and the prefixes of the comment lines.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zento::minisign {

using AlgorithmId = std::array<std::uint8_t, 2>;
// Ed25519: the algorithm of every key, and of a signature over the message itself (the legacy form).
inline constexpr AlgorithmId ALGORITHM_ED25519 = {'E', 'd'};
// Ed25519 over the BLAKE2b-512 of the message.
inline constexpr AlgorithmId ALGORITHM_ED25519_PREHASHED = {'E', 'D'};
inline constexpr std::size_t PREHASH_SIZE = 64; // BLAKE2b-512
// How a secret key file derives its key stream from the password, and checksums the key.
inline constexpr AlgorithmId KDF_SCRYPT = {'S', 'c'};
inline constexpr AlgorithmId KDF_NONE = {0, 0};
inline constexpr AlgorithmId CHECKSUM_BLAKE2B = {'B', '2'};

using KeyId = std::array<std::uint8_t, 8>;
using KeyBytes = std::array<std::uint8_t, 32>;
using SignatureBytes = std::array<std::uint8_t, 64>;
inline constexpr std::size_t SECRET_KEY_SIZE = 64; // Ed25519's: the seed, then the public key

// The decoded base64 lines: the algorithm, the key id, then the key or the signature.
inline constexpr std::size_t PUBLIC_KEY_SIZE = sizeof(AlgorithmId) + sizeof(KeyId) + sizeof(KeyBytes);
inline constexpr std::size_t SIGNATURE_SIZE = sizeof(AlgorithmId) + sizeof(KeyId) + sizeof(SignatureBytes);

// The prefixes of the comment lines.
inline constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
inline constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

} // namespace zento::minisign
