#pragma once
// Minisign public keys and signatures: parsing, and Ed25519 verification of the trusted comment and of a
// message, prehashed (BLAKE2b-512, "ED") or legacy ("Ed").

#include "signature/minisign_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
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

// Why a key or a signature text does not parse, named by to_string.
enum class ParseErrorKind {
    // A base64 line: which one is the error's line.
    NotBase64,
    WrongSize,
    // A public key.
    KeyEmpty,
    TextAfterKey,
    NotEd25519Key,
    // A signature.
    NoUntrustedComment,
    NoSignatureLine,
    UnknownAlgorithm,
    NoTrustedComment,
    NoGlobalSignature,
    TextAfterSignature,
};

// The base64 lines of the two files.
enum class Line { PublicKey, Signature, GlobalSignature };

struct ParseError {
    ParseErrorKind kind = ParseErrorKind::NotBase64;
    Line line = Line::PublicKey; // NotBase64, WrongSize
    std::size_t size = 0;        // WrongSize: the bytes the line holds
    std::size_t expected = 0;    // WrongSize: the bytes it must hold
    bool operator==(const ParseError&) const = default;
};

// A key of a list that does not parse: its number among the keys, counted from 1, and why.
struct KeyListError {
    std::size_t key_number = 0;
    ParseError error;
    bool operator==(const KeyListError&) const = default;
};

// In English, for the sentence of whoever reads the key or the signature: "the public key is empty".
std::string to_string(const ParseError& error);
// "key 2: the public key holds 2 bytes, not 42".
std::string to_string(const KeyListError& error);

// A public key: the base64 line of a minisign.pub, or the whole file (its untrusted comment, then that line).
std::expected<PublicKey, ParseError> parse_public_key(std::string_view text);

// Keys one per line (blank lines skipped), as a build holds them.
std::expected<std::vector<PublicKey>, KeyListError> parse_public_keys(std::string_view lines);

// The text of a signature file as `minisign -S` writes it: untrusted comment, signature line, trusted
// comment, global signature; lines end in LF or CR LF.
std::expected<Signature, ParseError> parse_signature(std::string_view text);

// Standard base64 with padding, nothing else allowed; nothing when the text is not that (or libsodium did
// not start).
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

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
