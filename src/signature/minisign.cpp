/*
 * Parses minisign public keys and signature texts into fixed-size fields and checks Ed25519
 * signatures with libsodium. The parsers take the text line by line through next_line, decode the
 * base64 lines to an exact size and cut the bytes into fields. A parsed signature then has two
 * independent checks: trusted_comment_verifies covers the comment, and MessageVerifier covers the
 * message. A prehashed message goes through update before verify, while a legacy one is handed
 * whole to verify. A caller that relies on both comment and message has to run both checks.
 */
#include "signature/minisign.h"

#include "common/sodium_ready.h"

#include <algorithm>
#include <optional>
#include <sodium.h>
#include <utility>

namespace zento::minisign {

namespace {

// libsodium reads and writes these buffers through raw pointers with no length, so a size that
// differs has to stop the build.
static_assert(sizeof(KeyBytes) == crypto_sign_PUBLICKEYBYTES);
static_assert(sizeof(SignatureBytes) == crypto_sign_BYTES);
static_assert(SECRET_KEY_SIZE == crypto_sign_SECRETKEYBYTES);
static_assert(PREHASH_SIZE == crypto_generichash_BYTES_MAX);

// Splits off the first line (without its LF, or CR LF); nothing when no text is left.
std::optional<std::string_view> next_line(std::string_view& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const std::size_t end = text.find('\n');
    // Without an LF, end is npos and the whole rest is the line, so a last line needs no line
    // break. "a\n\nb" gives "a", "" and "b": an empty line is still a line.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

// The base64 text of exactly size bytes; what is wrong with it otherwise.
std::expected<std::vector<std::uint8_t>, ParseError> decode_sized(std::string_view text, std::size_t size,
                                                                  Line line) {
    auto bytes = decode_base64(text);
    if (!bytes) {
        return std::unexpected(ParseError{.kind = ParseErrorKind::NotBase64, .line = line});
    }
    if (bytes->size() != size) {
        return std::unexpected(ParseError{
            .kind = ParseErrorKind::WrongSize, .line = line, .size = bytes->size(), .expected = size});
    }
    return std::move(*bytes);
}

// For refusals that carry no sizes; the other fields keep their defaults.
std::unexpected<ParseError> refused(ParseErrorKind kind) {
    return std::unexpected(ParseError{.kind = kind});
}

std::string_view line_name(Line line) {
    switch (line) {
    case Line::PublicKey:
        return "the public key";
    case Line::Signature:
        return "the signature line";
    case Line::GlobalSignature:
        return "the global signature";
    }
    // Reaching this is undefined behaviour, so a new Line value needs its own case above.
    std::unreachable();
}

// Copies the first N bytes without checking the length, so bytes must hold at least N. The parsers
// call it after decode_sized has fixed the size.
template <std::size_t N>
std::array<std::uint8_t, N> take(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, N> out{};
    std::copy_n(bytes.begin(), N, out.begin());
    return out;
}

// Also false when libsodium is not ready, so a failed start counts as a signature that does not
// verify.
bool ed25519_verifies(const SignatureBytes& signature, std::span<const std::uint8_t> message,
                      const PublicKey& key) {
    return sodium_ready() &&
           crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.key.data()) == 0;
}

} // namespace

std::string to_string(const ParseError& error) {
    // Looked up for every kind, so error.line must hold a valid Line even where the message does
    // not use it.
    const std::string line(line_name(error.line));
    switch (error.kind) {
    case ParseErrorKind::NotBase64:
        return line + " is not base64";
    case ParseErrorKind::WrongSize:
        return line + " holds " + std::to_string(error.size) + " bytes, not " +
               std::to_string(error.expected);
    case ParseErrorKind::KeyEmpty:
        return "the public key is empty";
    case ParseErrorKind::TextAfterKey:
        return "text follows the public key";
    case ParseErrorKind::NotEd25519Key:
        return "the public key is not an Ed25519 key";
    case ParseErrorKind::NoUntrustedComment:
        return "the first line is not an untrusted comment";
    case ParseErrorKind::NoSignatureLine:
        return "the signature line is missing";
    case ParseErrorKind::UnknownAlgorithm:
        return "the signature algorithm is neither ED nor Ed";
    case ParseErrorKind::NoTrustedComment:
        return "the third line is not a trusted comment";
    case ParseErrorKind::NoGlobalSignature:
        return "the global signature is missing";
    case ParseErrorKind::TextAfterSignature:
        return "text follows the global signature";
    }
    std::unreachable();
}

std::string to_string(const KeyListError& error) {
    return "key " + std::to_string(error.key_number) + ": " + to_string(error.error);
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    if (!sodium_ready()) {
        return std::nullopt;
    }
    // Four characters decode to three bytes, and the extra 3 covers a rest lost in the division:
    // 10 characters get 10 / 4 * 3 + 3 = 9 bytes of room.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium accepts a valid start and reports where it stopped: "AAAA!"
    // succeeds with 3 bytes and end at the '!'. Comparing end with the text's end refuses such
    // leftovers.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

std::string encode_base64(std::span<const std::uint8_t> bytes) {
    // The encoded length counts a NUL: 3 bytes need 4 characters plus 1.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.pop_back(); // the terminating NUL
    return text;
}

std::expected<PublicKey, ParseError> parse_public_key(std::string_view text) {
    std::string_view rest = text;
    std::optional<std::string_view> line = next_line(rest);
    // The comment line is optional, which lets parse_public_keys pass a bare key line.
    if (line && line->starts_with(UNTRUSTED_PREFIX)) {
        line = next_line(rest);
    }
    // Reached for empty text or a comment with nothing after it. An empty line goes on instead and
    // is refused below as 0 bytes.
    if (!line) {
        return refused(ParseErrorKind::KeyEmpty);
    }
    // Empty lines after the key are accepted. This runs before the decoding, so trailing text is
    // reported even if the key itself is bad.
    while (auto trailing = next_line(rest)) {
        if (!trailing->empty()) {
            return refused(ParseErrorKind::TextAfterKey);
        }
    }
    auto bytes = decode_sized(*line, PUBLIC_KEY_SIZE, Line::PublicKey);
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    const std::span<const std::uint8_t> view(*bytes);
    if (take<sizeof(AlgorithmId)>(view) != ALGORITHM_ED25519) {
        return refused(ParseErrorKind::NotEd25519Key);
    }
    return PublicKey{take<sizeof(KeyId)>(view.subspan(sizeof(AlgorithmId))),
                     take<sizeof(KeyBytes)>(view.subspan(sizeof(AlgorithmId) + sizeof(KeyId)))};
}

// One key per line: a comment line is refused as KeyEmpty, because it is parsed without the line
// after it. The first bad key fails the whole list, and text without keys gives an empty list, not
// an error.
std::expected<std::vector<PublicKey>, KeyListError> parse_public_keys(std::string_view lines) {
    std::vector<PublicKey> keys;
    while (auto line = next_line(lines)) {
        if (line->empty()) {
            continue;
        }
        auto key = parse_public_key(*line);
        if (!key) {
            // Counts keys, not lines: with two keys parsed, the next failure is key 3, however
            // many empty lines came before.
            return std::unexpected(KeyListError{keys.size() + 1, key.error()});
        }
        keys.push_back(*key);
    }
    return keys;
}

// Checks the form of the four lines in order and verifies nothing cryptographically.
std::expected<Signature, ParseError> parse_signature(std::string_view text) {
    std::string_view rest = text;
    const auto untrusted = next_line(rest);
    if (!untrusted || !untrusted->starts_with(UNTRUSTED_PREFIX)) {
        return refused(ParseErrorKind::NoUntrustedComment);
    }
    const auto signature_line = next_line(rest);
    if (!signature_line) {
        return refused(ParseErrorKind::NoSignatureLine);
    }
    auto bytes = decode_sized(*signature_line, SIGNATURE_SIZE, Line::Signature);
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    const std::span<const std::uint8_t> view(*bytes);
    // The algorithm decides later whether MessageVerifier checks a digest or the message itself.
    const auto algorithm = take<sizeof(AlgorithmId)>(view);
    Signature signature;
    if (algorithm == ALGORITHM_ED25519_PREHASHED) {
        signature.algorithm = Algorithm::Prehashed;
    } else if (algorithm == ALGORITHM_ED25519) {
        signature.algorithm = Algorithm::Legacy;
    } else {
        return refused(ParseErrorKind::UnknownAlgorithm);
    }
    signature.key_id = take<sizeof(KeyId)>(view.subspan(sizeof(AlgorithmId)));
    signature.signature = take<sizeof(SignatureBytes)>(view.subspan(sizeof(AlgorithmId) + sizeof(KeyId)));

    const auto trusted = next_line(rest);
    if (!trusted || !trusted->starts_with(TRUSTED_PREFIX)) {
        return refused(ParseErrorKind::NoTrustedComment);
    }
    // Kept byte for byte, spaces included, because the global signature covers exactly these
    // bytes.
    signature.trusted_comment = std::string(trusted->substr(TRUSTED_PREFIX.size()));

    const auto global_line = next_line(rest);
    if (!global_line) {
        return refused(ParseErrorKind::NoGlobalSignature);
    }
    auto global = decode_sized(*global_line, sizeof(SignatureBytes), Line::GlobalSignature);
    if (!global) {
        return std::unexpected(std::move(global.error()));
    }
    signature.global_signature = take<sizeof(SignatureBytes)>(*global);
    while (auto trailing = next_line(rest)) {
        if (!trailing->empty()) {
            return refused(ParseErrorKind::TextAfterSignature);
        }
    }
    return signature;
}

// Runs from the last byte to the first, as a little-endian number is written in hex: an id ending
// in 0x0a 0x1b starts with "1B0A".
std::string key_id_text(const KeyId& id) {
    std::string text;
    for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
        constexpr std::string_view digits = "0123456789ABCDEF";
        text += digits[*byte >> 4];
        text += digits[*byte & 0x0f];
    }
    return text;
}

// The global signature covers the signature bytes followed by the comment, so a comment moved over
// from another signature fails. The result says nothing about the message.
bool trusted_comment_verifies(const Signature& signature, const PublicKey& key) {
    std::vector<std::uint8_t> signed_bytes(signature.signature.begin(), signature.signature.end());
    signed_bytes.insert(signed_bytes.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
    return signature.key_id == key.id && ed25519_verifies(signature.global_signature, signed_bytes, key);
}

struct MessageVerifier::HashState {
    crypto_generichash_state state;
};

// hash_ is set only for a prehashed signature with libsodium ready; update and verify go by
// whether it is there.
MessageVerifier::MessageVerifier(const Signature& signature, const PublicKey& key)
    : signature_(signature), key_(key) {
    if (signature_.algorithm == Algorithm::Prehashed && sodium_ready()) {
        hash_ = std::make_unique<HashState>();
        crypto_generichash_init(&hash_->state, nullptr, 0, PREHASH_SIZE);
    }
}

// Defaulted here, where HashState is complete, as its deletion requires.
MessageVerifier::~MessageVerifier() = default;
MessageVerifier::MessageVerifier(MessageVerifier&& other) noexcept = default;
MessageVerifier& MessageVerifier::operator=(MessageVerifier&& other) noexcept = default;

// Does nothing without hash_, so a legacy message passed here is dropped and has to go to verify.
void MessageVerifier::update(std::span<const std::uint8_t> next) {
    if (hash_) {
        crypto_generichash_update(&hash_->state, next.data(), next.size());
    }
}

// Uses message only for a legacy signature; for a prehashed one it checks what update has
// collected and ignores the argument. A second call for a prehashed signature returns false once
// the digest has been taken.
bool MessageVerifier::verify(std::span<const std::uint8_t> message) {
    if (signature_.key_id != key_.id) {
        return false;
    }
    if (signature_.algorithm == Algorithm::Legacy) {
        return ed25519_verifies(signature_.signature, message, key_);
    }
    if (!hash_) {
        return false;
    }
    std::array<std::uint8_t, PREHASH_SIZE> digest{};
    // BLAKE2b mixes the output length into its starting state, so this size must match the one
    // given to init.
    crypto_generichash_final(&hash_->state, digest.data(), digest.size());
    hash_.reset(); // a digest is final once
    return ed25519_verifies(signature_.signature, digest, key_);
}

} // namespace zento::minisign
