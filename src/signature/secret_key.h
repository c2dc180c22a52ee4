#pragma once
// Minisign secret keys: the key file, encrypted with a password (scrypt) or not, read and written, and new
// key pairs; and the public key file of a key. The secret bytes live in locked memory that is wiped when the
// key is dropped.

#include "signature/minisign.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zento::minisign {

// An Ed25519 key pair with its minisign key id. Move-only; its bytes are wiped when it is dropped.
class SecretKey {
public:
    // A new key pair with a random key id.
    static std::expected<SecretKey, std::string> generate();

    SecretKey(SecretKey&&) noexcept;
    SecretKey& operator=(SecretKey&&) noexcept;
    ~SecretKey();

    const KeyId& id() const;
    PublicKey public_key() const;
    std::span<const std::uint8_t, SECRET_KEY_SIZE> secret() const;

    struct Stored; // the key id, the key and its checksum, as the file lays them out

private:
    friend class SecretKeyFile;
    friend std::expected<std::string, std::string>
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
    // password is found by the key's checksum: "wrong password for the secret key".
    std::expected<SecretKey, std::string> open(std::string_view password) const;

    struct Header; // algorithms, salt and scrypt limits

private:
    friend std::expected<SecretKeyFile, std::string> parse_secret_key_file(std::string_view text);
    SecretKeyFile(bool encrypted, std::unique_ptr<Header> header, std::unique_ptr<SecretKey::Stored> stored);
    bool encrypted_ = false;
    std::unique_ptr<Header> header_;
    std::unique_ptr<SecretKey::Stored> stored_; // still encrypted when encrypted_
};

// The text of a secret key file as `minisign -G` writes it: its untrusted comment, then the base64 line.
std::expected<SecretKeyFile, std::string> parse_secret_key_file(std::string_view text);

// The text of key's secret key file: encrypted with password by scrypt with minisign's limits (about 1 GiB
// of memory and a few seconds), or unencrypted when password is nullopt.
std::expected<std::string, std::string> secret_key_file_text(const SecretKey& key,
                                                             std::optional<std::string_view> password);

// The public key's base64 line, as a build takes it and the second line of its file holds.
std::string public_key_line(const PublicKey& key);

// The text of the public key file as `minisign -G` writes it: untrusted comment naming the key id, then the
// base64 line.
std::string public_key_file_text(const PublicKey& key);

} // namespace zento::minisign
