#pragma once
// Minisign secret keys: the key file, encrypted with a password (scrypt) or not, read and written, and new
// key pairs; and the public key file of a key. The secret bytes, and every copy of them made here, live in
// guarded memory of their own (common/guarded_bytes.h), read-only once the key is made and wiped when it is
// dropped.

#include "common/secret_text.h"
#include "signature/minisign.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zento::minisign {

enum class SecretKeyError {
    SodiumNotReady,   // libsodium did not start
    NoComment,        // the file does not start with an untrusted comment line
    NotBase64,        // its second line is not base64 of a key
    WrongSize,        // the line decodes to size bytes, not expected
    NotEd25519,       // the signature algorithm is another
    UnknownKdf,       // encrypted by a key derivation other than scrypt
    UnknownChecksum,  // a checksum other than BLAKE2b
    LimitsTooHigh,    // scrypt limits beyond minisign's
    NoPassword,       // the key is encrypted and no password was given
    EmptyPassword,    // a new key file encrypted with an empty password
    NotDerived,       // scrypt could not derive the key stream (memory, limits)
    WrongPassword,    // the key decrypted with the password fails its checksum
    ChecksumMismatch, // an unencrypted key fails its checksum
    HalvesDiffer,     // the public half is not the one the seed gives
    NoGuardedMemory,  // libsodium gave no guarded memory for the key
};

struct SecretKeyFailure {
    SecretKeyError kind = SecretKeyError::SodiumNotReady;
    std::size_t size = 0;     // WrongSize: the bytes decoded
    std::size_t expected = 0; // WrongSize: the bytes a key file holds
    bool operator==(const SecretKeyFailure&) const = default;
};

// An Ed25519 key pair with its minisign key id. Move-only; its bytes are wiped when it is dropped.
class SecretKey {
public:
    // A new key pair with a random key id.
    static std::expected<SecretKey, SecretKeyFailure> generate();

    SecretKey(SecretKey&&) noexcept;
    SecretKey& operator=(SecretKey&&) noexcept;
    ~SecretKey();

    const KeyId& id() const;
    PublicKey public_key() const;
    std::span<const std::uint8_t, SECRET_KEY_SIZE> secret() const;

    struct Stored; // the key id, the key and its checksum, as the file lays them out

private:
    friend class SecretKeyFile;
    friend std::expected<SecretText, SecretKeyFailure>
    secret_key_file_text(const SecretKey& key, std::optional<std::string_view> password);
    explicit SecretKey(std::unique_ptr<Stored> stored);
    std::unique_ptr<Stored> stored_;
};

// A parsed secret key file whose key is not yet opened.
class SecretKeyFile {
public:
    SecretKeyFile(SecretKeyFile&&) noexcept;
    SecretKeyFile& operator=(SecretKeyFile&&) noexcept;
    ~SecretKeyFile();

    // Whether opening the key takes a password.
    bool encrypted() const { return encrypted_; }

    // The key, decrypted with password when the file is encrypted (password is ignored otherwise). A wrong
    // password is found by the key's checksum: WrongPassword.
    std::expected<SecretKey, SecretKeyFailure> open(std::string_view password) const;

    struct Header; // algorithms, salt and scrypt limits

private:
    friend std::expected<SecretKeyFile, SecretKeyFailure> parse_secret_key_file(std::string_view text);
    SecretKeyFile(bool encrypted, std::unique_ptr<Header> header, std::unique_ptr<SecretKey::Stored> stored);
    bool encrypted_ = false;
    std::unique_ptr<Header> header_;
    std::unique_ptr<SecretKey::Stored> stored_; // still encrypted when encrypted_
};

// The text of a secret key file as `minisign -G` writes it: its untrusted comment, then the base64 line.
std::expected<SecretKeyFile, SecretKeyFailure> parse_secret_key_file(std::string_view text);

// The text of key's secret key file: encrypted with password by scrypt with minisign's limits (about 1 GiB
// of memory and a few seconds), or unencrypted when password is nullopt. A secret text: the unencrypted line
// is the key itself.
std::expected<SecretText, SecretKeyFailure> secret_key_file_text(const SecretKey& key,
                                                                 std::optional<std::string_view> password);

// The public key's base64 line, as a build takes it and the second line of its file holds.
std::string public_key_line(const PublicKey& key);

// The text of the public key file as `minisign -G` writes it: untrusted comment naming the key id, then the
// base64 line.
std::string public_key_file_text(const PublicKey& key);

} // namespace zento::minisign
