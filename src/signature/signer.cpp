/*
 * Hashes a message as it arrives and turns the digest into a minisign signature text. The digest
 * is signed first, then that signature joined with the trusted comment is signed again, and both
 * results go out as base64 lines under their comments. The hash state also records whether a
 * signature can still be made: while it is null, update does nothing and finish reports NoMessage.
 */
#include "signature/signer.h"

#include "common/sodium_ready.h"

#include <array>
#include <sodium.h>
#include <vector>

namespace zento::minisign {

namespace {

constexpr std::string_view UNTRUSTED_COMMENT = "signature from minisign secret key";
// minisign reads a trusted comment line into 8192 bytes with the prefix and the terminating NUL.
constexpr std::size_t TRUSTED_COMMENT_MAX = 8192 - TRUSTED_PREFIX.size() - 2;

std::string base64_line(std::span<const std::uint8_t> bytes) {
    return encode_base64(bytes) + "\n";
}

SignatureBytes sign_detached(std::span<const std::uint8_t> message, const SecretKey& key) {
    SignatureBytes signature{};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), key.secret().data());
    return signature;
}

} // namespace

struct Signer::HashState {
    crypto_generichash_state state;
};

Signer::Signer(const SecretKey& key) : key_(&key), hash_(std::make_unique<HashState>()) {
    if (sodium_ready()) {
        crypto_generichash_init(&hash_->state, nullptr, 0, PREHASH_SIZE);
    } else {
        hash_.reset();
    }
}

// Defaulted here, where HashState is complete, as unique_ptr needs. A moved-from signer has a null
// hash_ and so refuses to finish.
Signer::Signer(Signer&&) noexcept = default;
Signer& Signer::operator=(Signer&&) noexcept = default;
Signer::~Signer() = default;

void Signer::update(std::span<const std::uint8_t> next) {
    if (hash_) {
        crypto_generichash_update(&hash_->state, next.data(), next.size());
    }
}

// The comment is checked before the hash is closed, so a refusal leaves the state intact and
// finish can be called again with another comment.
std::expected<std::string, SignerFailure> Signer::finish(std::string_view trusted_comment) {
    if (!hash_) {
        return std::unexpected(SignerFailure{SignerError::NoMessage});
    }
    if (trusted_comment.find_first_of("\r\n") != std::string_view::npos) {
        return std::unexpected(SignerFailure{SignerError::LineEnd});
    }
    if (trusted_comment.size() > TRUSTED_COMMENT_MAX) {
        return std::unexpected(SignerFailure{SignerError::CommentTooLong, TRUSTED_COMMENT_MAX});
    }
    std::array<std::uint8_t, PREHASH_SIZE> digest{};
    crypto_generichash_final(&hash_->state, digest.data(), digest.size());
    hash_.reset(); // a digest is final once

    const SignatureBytes signature = sign_detached(digest, *key_);
    // Algorithm, key id and signature, 2 + 8 + 64 = 74 bytes, become 100 base64 characters.
    std::vector<std::uint8_t> signature_line(ALGORITHM_ED25519_PREHASHED.begin(),
                                             ALGORITHM_ED25519_PREHASHED.end());
    signature_line.insert(signature_line.end(), key_->id().begin(), key_->id().end());
    signature_line.insert(signature_line.end(), signature.begin(), signature.end());

    // The second signature covers the raw signature bytes followed by the comment, without
    // algorithm or key id, so neither can be swapped unnoticed.
    std::vector<std::uint8_t> global_message(signature.begin(), signature.end());
    global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
    const SignatureBytes global = sign_detached(global_message, *key_);

    return std::string(UNTRUSTED_PREFIX) + std::string(UNTRUSTED_COMMENT) + "\n" +
           base64_line(signature_line) + std::string(TRUSTED_PREFIX) + std::string(trusted_comment) + "\n" +
           base64_line(global);
}

} // namespace zento::minisign
