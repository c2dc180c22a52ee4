#pragma once
// Minisign signatures in the prehashed form ("ED", BLAKE2b-512 of the message), made as the message streams
// through.

#include "signature/secret_key.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zento::minisign {

enum class SignerError {
    NoMessage,      // signed once already, or libsodium did not start
    LineEnd,        // the trusted comment holds a line end
    CommentTooLong, // the trusted comment is longer than limit bytes
};

struct SignerFailure {
    SignerError kind = SignerError::NoMessage;
    std::size_t limit = 0; // CommentTooLong: the longest comment minisign reads
    bool operator==(const SignerFailure&) const = default;
};

// The bytes of one message in order through update, then finish. Holds the key by reference: it must
// outlive the signer.
class Signer {
public:
    explicit Signer(const SecretKey& key);
    Signer(Signer&&) noexcept;
    Signer& operator=(Signer&&) noexcept;
    ~Signer();

    void update(std::span<const std::uint8_t> next);

    // The text of the signature file as `minisign -S` writes it: untrusted comment, signature line,
    // "trusted comment: " with trusted_comment, global signature, each line ending in LF. A trusted comment
    // holding a line end is refused. The message is final once this is called.
    std::expected<std::string, SignerFailure> finish(std::string_view trusted_comment);

private:
    struct HashState;
    const SecretKey* key_;
    std::unique_ptr<HashState> hash_;
};

} // namespace zento::minisign
