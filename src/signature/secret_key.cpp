#include "signature/secret_key.h"

#include "common/little_endian.h"
#include "signature/sodium_ready.h"

#include <algorithm>
#include <array>
#include <sodium.h>
#include <vector>

namespace zento::minisign {

namespace {

constexpr std::string_view ENCRYPTED_COMMENT = "minisign encrypted secret key";
constexpr std::string_view UNENCRYPTED_COMMENT = "minisign unencrypted secret key";
constexpr std::string_view PUBLIC_KEY_COMMENT = "minisign public key ";

constexpr std::size_t SALT_SIZE = crypto_pwhash_scryptsalsa208sha256_SALTBYTES;
constexpr std::size_t CHECKSUM_SIZE = crypto_generichash_BYTES; // BLAKE2b-256
constexpr std::size_t LIMIT_SIZE = 8;                           // little-endian u64
constexpr std::size_t STORED_SIZE = sizeof(KeyId) + SECRET_KEY_SIZE + CHECKSUM_SIZE;
constexpr std::size_t HEADER_SIZE = 3 * sizeof(AlgorithmId) + SALT_SIZE + 2 * LIMIT_SIZE;
constexpr std::size_t FILE_SIZE = HEADER_SIZE + STORED_SIZE;
// Where the header's fields start: the signature algorithm at 0, then these.
constexpr std::size_t KDF_AT = sizeof(AlgorithmId);
constexpr std::size_t CHECKSUM_ALGORITHM_AT = KDF_AT + sizeof(AlgorithmId);
constexpr std::size_t SALT_AT = CHECKSUM_ALGORITHM_AT + sizeof(AlgorithmId);
constexpr std::size_t OPSLIMIT_AT = SALT_AT + SALT_SIZE;
constexpr std::size_t MEMLIMIT_AT = OPSLIMIT_AT + LIMIT_SIZE;

// The limits `minisign -G` derives the key stream with; it halves both while the memory is not there.
constexpr std::uint64_t OPSLIMIT = crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE;
constexpr std::uint64_t MEMLIMIT = crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE;

static_assert(SALT_SIZE == 32 && FILE_SIZE == 158 && MEMLIMIT_AT + LIMIT_SIZE == HEADER_SIZE);

} // namespace

// Locked in memory where the system allows it, wiped when destroyed.
struct SecretKey::Stored {
    KeyId id{};
    std::array<std::uint8_t, SECRET_KEY_SIZE> secret{};
    std::array<std::uint8_t, CHECKSUM_SIZE> checksum{};

    Stored() { locked = sodium_mlock(this, sizeof(*this)) == 0; }
    Stored(const Stored&) = delete;
    Stored& operator=(const Stored&) = delete;
    ~Stored() {
        sodium_memzero(id.data(), id.size());
        sodium_memzero(secret.data(), secret.size());
        sodium_memzero(checksum.data(), checksum.size());
        if (locked) {
            sodium_munlock(this, sizeof(*this));
        }
    }

    // The three fields as the file lays them out, and back.
    void to_bytes(std::span<std::uint8_t, STORED_SIZE> out) const {
        std::ranges::copy(id, out.begin());
        std::ranges::copy(secret, out.begin() + sizeof(KeyId));
        std::ranges::copy(checksum, out.begin() + sizeof(KeyId) + SECRET_KEY_SIZE);
    }
    void from_bytes(std::span<const std::uint8_t, STORED_SIZE> in) {
        std::copy_n(in.begin(), id.size(), id.begin());
        std::copy_n(in.begin() + sizeof(KeyId), secret.size(), secret.begin());
        std::copy_n(in.begin() + sizeof(KeyId) + SECRET_KEY_SIZE, checksum.size(), checksum.begin());
    }

    // BLAKE2b-256 of the signature algorithm, the key id and the secret key.
    std::array<std::uint8_t, CHECKSUM_SIZE> expected_checksum() const {
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, CHECKSUM_SIZE);
        crypto_generichash_update(&state, ALGORITHM_ED25519.data(), ALGORITHM_ED25519.size());
        crypto_generichash_update(&state, id.data(), id.size());
        crypto_generichash_update(&state, secret.data(), secret.size());
        std::array<std::uint8_t, CHECKSUM_SIZE> out{};
        crypto_generichash_final(&state, out.data(), out.size());
        return out;
    }

    // Whether the public half of the secret key is the one its seed gives: a damaged key fails this.
    bool consistent() const {
        std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
        std::array<std::uint8_t, SECRET_KEY_SIZE> derived{};
        crypto_sign_seed_keypair(public_key.data(), derived.data(), secret.data());
        const bool same = sodium_memcmp(derived.data(), secret.data(), derived.size()) == 0;
        sodium_memzero(derived.data(), derived.size());
        return same;
    }

    bool locked = false;
};

struct SecretKeyFile::Header {
    AlgorithmId kdf{};
    std::array<std::uint8_t, SALT_SIZE> salt{};
    std::uint64_t opslimit = 0;
    std::uint64_t memlimit = 0;
};

namespace {

// The scrypt key stream over the stored fields, in locked memory wiped when dropped; nothing when libsodium
// cannot give it (out of memory, limits it refuses).
class KeyStream {
public:
    KeyStream() { locked_ = sodium_mlock(bytes_.data(), bytes_.size()) == 0; }
    KeyStream(const KeyStream&) = delete;
    KeyStream& operator=(const KeyStream&) = delete;
    ~KeyStream() {
        sodium_memzero(bytes_.data(), bytes_.size());
        if (locked_) {
            sodium_munlock(bytes_.data(), bytes_.size());
        }
    }

    bool derive(std::string_view password, std::span<const std::uint8_t, SALT_SIZE> salt,
                std::uint64_t opslimit, std::uint64_t memlimit) {
        return crypto_pwhash_scryptsalsa208sha256(bytes_.data(), bytes_.size(), password.data(),
                                                  password.size(), salt.data(), opslimit,
                                                  static_cast<std::size_t>(memlimit)) == 0;
    }

    void apply(std::span<std::uint8_t, STORED_SIZE> stored) const {
        for (std::size_t i = 0; i < STORED_SIZE; ++i) {
            stored[i] ^= bytes_[i];
        }
    }

private:
    std::array<std::uint8_t, STORED_SIZE> bytes_{};
    bool locked_ = false;
};

// Stored bytes laid out in locked, wiped memory for the key stream to pass over.
struct StoredBytes {
    std::array<std::uint8_t, STORED_SIZE> bytes{};
    StoredBytes() = default;
    StoredBytes(const StoredBytes&) = delete;
    StoredBytes& operator=(const StoredBytes&) = delete;
    ~StoredBytes() { sodium_memzero(bytes.data(), bytes.size()); }
};

} // namespace

SecretKey::SecretKey(std::unique_ptr<Stored> stored) : stored_(std::move(stored)) {}
SecretKey::SecretKey(SecretKey&&) noexcept = default;
SecretKey& SecretKey::operator=(SecretKey&&) noexcept = default;
SecretKey::~SecretKey() = default;

std::expected<SecretKey, SecretKeyFailure> SecretKey::generate() {
    if (!sodium_ready()) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::SodiumNotReady});
    }
    auto stored = std::make_unique<Stored>();
    randombytes_buf(stored->id.data(), stored->id.size());
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
    crypto_sign_keypair(public_key.data(), stored->secret.data());
    stored->checksum = stored->expected_checksum();
    return SecretKey(std::move(stored));
}

const KeyId& SecretKey::id() const {
    return stored_->id;
}

PublicKey SecretKey::public_key() const {
    PublicKey key{stored_->id, {}};
    crypto_sign_ed25519_sk_to_pk(key.key.data(), stored_->secret.data());
    return key;
}

std::span<const std::uint8_t, SECRET_KEY_SIZE> SecretKey::secret() const {
    return stored_->secret;
}

SecretKeyFile::SecretKeyFile(bool encrypted, std::unique_ptr<Header> header,
                             std::unique_ptr<SecretKey::Stored> stored)
    : encrypted_(encrypted), header_(std::move(header)), stored_(std::move(stored)) {}
SecretKeyFile::SecretKeyFile(SecretKeyFile&&) noexcept = default;
SecretKeyFile& SecretKeyFile::operator=(SecretKeyFile&&) noexcept = default;
SecretKeyFile::~SecretKeyFile() = default;

std::expected<SecretKey, SecretKeyFailure> SecretKeyFile::open(std::string_view password) const {
    auto key = std::make_unique<SecretKey::Stored>();
    StoredBytes bytes;
    stored_->to_bytes(bytes.bytes);
    if (encrypted_) {
        if (password.empty()) {
            return std::unexpected(SecretKeyFailure{SecretKeyError::NoPassword});
        }
        KeyStream stream;
        if (!stream.derive(password, header_->salt, header_->opslimit, header_->memlimit)) {
            return std::unexpected(SecretKeyFailure{SecretKeyError::NotDerived});
        }
        stream.apply(bytes.bytes);
    }
    key->from_bytes(bytes.bytes);
    const auto checksum = key->expected_checksum();
    // `minisign -G -W` leaves the checksum of an unencrypted key zero.
    const bool unchecked = !encrypted_ && sodium_is_zero(key->checksum.data(), key->checksum.size()) == 1;
    if (!unchecked && sodium_memcmp(checksum.data(), key->checksum.data(), checksum.size()) != 0) {
        return std::unexpected(
            SecretKeyFailure{encrypted_ ? SecretKeyError::WrongPassword : SecretKeyError::ChecksumMismatch});
    }
    if (!key->consistent()) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::HalvesDiffer});
    }
    return SecretKey(std::move(key));
}

std::expected<SecretKeyFile, SecretKeyFailure> parse_secret_key_file(std::string_view text) {
    if (!sodium_ready()) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::SodiumNotReady});
    }
    const std::size_t comment_end = text.find('\n');
    if (!text.starts_with(UNTRUSTED_PREFIX) || comment_end == std::string_view::npos) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::NoComment});
    }
    std::string_view line = text.substr(comment_end + 1);
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    StoredBytes stored;
    std::array<std::uint8_t, FILE_SIZE> bytes{};
    std::size_t length = 0;
    const char* end = nullptr;
    const bool decoded = sodium_base642bin(bytes.data(), bytes.size(), line.data(), line.size(), nullptr,
                                           &length, &end, sodium_base64_VARIANT_ORIGINAL) == 0 &&
                         end == line.data() + line.size();
    std::copy_n(bytes.begin() + HEADER_SIZE, STORED_SIZE, stored.bytes.begin());
    sodium_memzero(bytes.data() + HEADER_SIZE, STORED_SIZE);
    if (!decoded) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::NotBase64});
    }
    if (length != FILE_SIZE) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::WrongSize, length, FILE_SIZE});
    }
    const std::span<const std::uint8_t> view(bytes);
    const auto field = [&](std::size_t at) { return AlgorithmId{view[at], view[at + 1]}; };
    if (field(0) != ALGORITHM_ED25519) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::NotEd25519});
    }
    auto header = std::make_unique<SecretKeyFile::Header>();
    header->kdf = field(KDF_AT);
    if (header->kdf != KDF_SCRYPT && header->kdf != KDF_NONE) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::UnknownKdf});
    }
    if (field(CHECKSUM_ALGORITHM_AT) != CHECKSUM_BLAKE2B) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::UnknownChecksum});
    }
    std::copy_n(view.begin() + SALT_AT, SALT_SIZE, header->salt.begin());
    header->opslimit = le64(view, OPSLIMIT_AT);
    header->memlimit = le64(view, MEMLIMIT_AT);
    const bool encrypted = header->kdf == KDF_SCRYPT;
    // A damaged limit would make the derivation take more than any key minisign writes.
    if (encrypted && (header->opslimit > OPSLIMIT || header->memlimit > MEMLIMIT)) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::LimitsTooHigh});
    }
    auto key = std::make_unique<SecretKey::Stored>();
    key->from_bytes(stored.bytes);
    return SecretKeyFile(encrypted, std::move(header), std::move(key));
}

std::expected<std::string, SecretKeyFailure> secret_key_file_text(const SecretKey& key,
                                                                  std::optional<std::string_view> password) {
    if (!sodium_ready()) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::SodiumNotReady});
    }
    if (password && password->empty()) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::EmptyPassword});
    }
    std::array<std::uint8_t, FILE_SIZE> bytes{};
    const std::span<std::uint8_t> out(bytes);
    std::ranges::copy(ALGORITHM_ED25519, out.begin());
    std::ranges::copy(password ? KDF_SCRYPT : KDF_NONE, out.begin() + KDF_AT);
    std::ranges::copy(CHECKSUM_BLAKE2B, out.begin() + CHECKSUM_ALGORITHM_AT);
    StoredBytes stored;
    key.stored_->to_bytes(stored.bytes);
    if (password) {
        const auto salt = out.subspan<SALT_AT, SALT_SIZE>();
        randombytes_buf(salt.data(), salt.size());
        std::uint64_t opslimit = OPSLIMIT;
        std::uint64_t memlimit = MEMLIMIT;
        KeyStream stream;
        while (!stream.derive(*password, salt, opslimit, memlimit)) {
            opslimit /= 2;
            memlimit /= 2;
            if (opslimit < crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_MIN ||
                memlimit < crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_MIN) {
                return std::unexpected(SecretKeyFailure{SecretKeyError::NotDerived});
            }
        }
        store_le64(out, OPSLIMIT_AT, opslimit);
        store_le64(out, MEMLIMIT_AT, memlimit);
        stream.apply(stored.bytes);
    }
    std::ranges::copy(stored.bytes, out.begin() + HEADER_SIZE);
    std::string text = std::string(UNTRUSTED_PREFIX) +
                       std::string(password ? ENCRYPTED_COMMENT : UNENCRYPTED_COMMENT) + "\n" +
                       encode_base64(bytes) + "\n";
    sodium_memzero(bytes.data(), bytes.size());
    return text;
}

std::string public_key_line(const PublicKey& key) {
    std::vector<std::uint8_t> bytes(ALGORITHM_ED25519.begin(), ALGORITHM_ED25519.end());
    bytes.insert(bytes.end(), key.id.begin(), key.id.end());
    bytes.insert(bytes.end(), key.key.begin(), key.key.end());
    return encode_base64(bytes);
}

std::string public_key_file_text(const PublicKey& key) {
    // minisign 0.11 names the key id in this comment without leading zeros.
    std::string id = key_id_text(key.id);
    id.erase(0, std::min(id.find_first_not_of('0'), id.size() - 1));
    return std::string(UNTRUSTED_PREFIX) + std::string(PUBLIC_KEY_COMMENT) + id + "\n" +
           public_key_line(key) + "\n";
}

} // namespace zento::minisign
