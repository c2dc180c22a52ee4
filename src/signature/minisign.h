#pragma once
// Minisign public keys and signatures: parsing, and Ed25519 verification of the trusted comment and of a
// message, prehashed (BLAKE2b-512, "ED") or legacy ("Ed").

#include "signature/minisign_format.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zento::minisign {

struct PublicKey {
    KeyId id{};
    KeyBytes key{};
    bool operator==(const PublicKey&) const = default;
};

enum class Algorithm { Legacy, Prehashed };

struct Signature {
    Algorithm algorithm = Algorithm::Prehashed;
    KeyId key_id{};
    SignatureBytes signature{};
    std::string trusted_comment; // the text after "trusted comment: "
    SignatureBytes global_signature{};
};

// A public key: the base64 line of a minisign.pub, or the whole file (its untrusted comment, then that line).
std::expected<PublicKey, std::string> parse_public_key(std::string_view text);

// Keys one per line (blank lines skipped), as a build holds them.
std::expected<std::vector<PublicKey>, std::string> parse_public_keys(std::string_view lines);

// The text of a signature file as `minisign -S` writes it: untrusted comment, signature line, trusted
// comment, global signature; lines end in LF or CR LF.
std::expected<Signature, std::string> parse_signature(std::string_view text);

// Standard base64 with padding, nothing else allowed; nothing when the text is not that.
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

// The bytes in standard base64 with padding, as minisign writes its key and signature lines.
std::string encode_base64(std::span<const std::uint8_t> bytes);

// The key id as minisign prints it: 16 upper-case hex digits of the id read as a little-endian number.
std::string key_id_text(const KeyId& id);

// The global signature: the signature and the trusted comment are the key's.
bool trusted_comment_verifies(const Signature& signature, const PublicKey& key);

// Verifies a message against a signature whose trusted comment has been checked. The bytes come in order
// through update (hashed there when the signature is prehashed); verify takes the whole message as well,
// which the legacy form signs as it is.
class MessageVerifier {
public:
    MessageVerifier(const Signature& signature, const PublicKey& key);
    ~MessageVerifier();
    MessageVerifier(MessageVerifier&& other) noexcept;
    MessageVerifier& operator=(MessageVerifier&& other) noexcept;

    void update(std::span<const std::uint8_t> next);
    bool verify(std::span<const std::uint8_t> message);

private:
    struct HashState;
    Signature signature_;
    PublicKey key_;
    std::unique_ptr<HashState> hash_;
};

} // namespace zento::minisign
