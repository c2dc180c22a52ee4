#pragma once
// The package's signature: checked against this build's keys as soon as the manifest is read, then the
// package verified as its bytes arrive and once the last has come.

#include "common/content_hash.h"
#include "signature/minisign.h"
#include "signature/release_statement.h"
#include "update/download.h"
#include "update/manifest.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zento {

// The largest signature member read; a minisign signature with a long trusted comment stays far below it.
inline constexpr std::size_t SIGNATURE_MEMBER_LIMIT = 16'384;

// Why a package's signature is refused.
enum class SignatureFailureKind {
    Unsigned,           // the manifest carries no signature
    BuildKeysMalformed, // keys: this build's own keys do not parse
    NotText,            // the signature member is not a string
    TooLong,            // size: the member's bytes, more than SIGNATURE_MEMBER_LIMIT
    NotASignature,      // neither a minisign signature nor base64 of one
    Malformed,          // parse: the signature does not parse
    UntrustedKey,       // key_id: the key that signed it is not one of this build's
    CommentMismatch,    // the trusted comment does not match its global signature
    Unbound,            // the trusted comment binds no instructions
    NoStatement,        // the trusted comment names no product and release number
    InstructionsMismatch,
    ControlInDeleteName, // a name of files_to_delete holds a control character (a NUL among them)
    PackageMismatch,
    IndexMismatch,  // the release index's bytes are not those whose hash the signature states
    IndexMalformed, // the release index whose hash the signature states does not parse
};

struct SignatureFailure {
    SignatureFailureKind kind = SignatureFailureKind::Unsigned;
    minisign::KeyListError keys{};
    minisign::ParseError parse{};
    std::size_t size = 0;
    minisign::KeyId key_id{};
    bool operator==(const SignatureFailure&) const = default;
};

// A signature that has passed the manifest-time checks: the package is verified against it.
// A prehashed signature's digest is taken on a thread of its own while the bytes arrive: it reads them where
// they landed, behind the receiving thread, which only tells it how far they reach.
class PackageCheck final : public ArrivalObserver {
public:
    PackageCheck(const minisign::Signature& signature, const minisign::PublicKey& key,
                 minisign::ReleaseStatement statement);
    PackageCheck(PackageCheck&&) noexcept;
    // Member-wise assignment would free the verifier before the old hashing thread that uses it has joined.
    PackageCheck& operator=(PackageCheck&&) = delete;
    ~PackageCheck();

    // The package's next bytes where they landed, right after the ones before (or anywhere after moving()):
    // they stay there, unchanged, until moving() or verify().
    void arrived(std::span<const std::uint8_t> next) override;
    // The bytes told are about to move or go: returns once none is left to read, every one hashed.
    void moving() override;
    // After the last byte: the whole package.
    std::expected<void, SignatureFailure> verify(std::span<const std::uint8_t> package);
    std::string key_id() const;
    // The product and number that the signature states.
    const minisign::ReleaseStatement& statement() const { return statement_; }
    // The hash of the release index that the trusted comment states, when it states one ("index:").
    const std::optional<ContentHash>& index_hash() const { return index_hash_; }

private:
    struct Hashing;
    std::unique_ptr<minisign::MessageVerifier> verifier_;
    std::unique_ptr<Hashing> hashing_; // after verifier_: ends before it
    minisign::KeyId key_id_;
    minisign::ReleaseStatement statement_;
    std::optional<ContentHash> index_hash_;
};

// A manifest's signature member as the text of a signature file: as given when it is one (it starts with
// its untrusted comment line), else the text its base64 holds; nothing when it is neither.
std::optional<std::string> signature_text(const std::string& member);

// Whether a signature's trusted comment must state a product and number: the updater requires it; the release
// tool, reading the manifest of a release made before numbers as the previous one, does not (the check then
// holds an empty statement).
enum class StatementRule { Required, Optional };

// With no keys (an empty text) nothing is checked and nothing is returned. With keys, one per line as the
// build holds them, the manifest's signature must be there, parse, name one of them, carry a trusted comment
// that key signed, state a product and number (unless rule is Optional), and bind the manifest's
// instructions, whose names to delete hold no control character.
std::expected<std::optional<PackageCheck>, SignatureFailure>
check_signature(const UpdateManifest& manifest, std::string_view keys,
                StatementRule rule = StatementRule::Required);

} // namespace zento
