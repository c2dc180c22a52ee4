/*
 * Generates Ed25519 secret keys, and reads and writes them in minisign's secret key format,
 * keeping the secret bytes in guarded memory. parse_secret_key_file checks the layout without a
 * password and returns a SecretKeyFile that still holds the key fields as the file stored them.
 * Its open works on a copy: it takes off the key stream if there is one, then checks the checksum
 * and the two key halves before it hands out a SecretKey. secret_key_file_text lays a key out
 * again, encrypting it when given a password. Stored bytes are made read-only once they are final,
 * so any write to them has to come earlier.
 */
#include "signature/secret_key.h"

#include "common/guarded_bytes.h"
#include "common/little_endian.h"
#include "common/sodium_ready.h"

#include <algorithm>
#include <array>
#include <optional>
#include <sodium.h>
#include <utility>
#include <vector>

namespace zento::minisign {

namespace {

// This text and the next are for people: parse_secret_key_file tells an encrypted key by its kdf
// field, not by the comment.
constexpr std::string_view ENCRYPTED_COMMENT = "minisign encrypted secret key";
constexpr std::string_view UNENCRYPTED_COMMENT = "minisign unencrypted secret key";
constexpr std::string_view PUBLIC_KEY_COMMENT = "minisign public key ";

constexpr std::size_t SALT_SIZE = crypto_pwhash_scryptsalsa208sha256_SALTBYTES;
constexpr std::size_t CHECKSUM_SIZE = crypto_generichash_BYTES; // BLAKE2b-256
constexpr std::size_t LIMIT_SIZE = 8;                           // little-endian u64
// 8 + 64 + 32 = 104 bytes, the part of the file that the key stream covers. The header before it,
// 3 * 2 + 32 + 2 * 8 = 54 bytes, stays readable without the password.
constexpr std::size_t STORED_SIZE = sizeof(KeyId) + SECRET_KEY_SIZE + CHECKSUM_SIZE;
constexpr std::size_t HEADER_SIZE = 3 * sizeof(AlgorithmId) + SALT_SIZE + 2 * LIMIT_SIZE;
constexpr std::size_t FILE_SIZE = HEADER_SIZE + STORED_SIZE;
// Where the header's fields start: the signature algorithm at 0, then these.
constexpr std::size_t KDF_AT = sizeof(AlgorithmId);
// The offsets come out as 2 for the kdf, 4 here, 6 for the salt, 38 and 46 for the limits, and the
// header ends at 54.
constexpr std::size_t CHECKSUM_ALGORITHM_AT = KDF_AT + sizeof(AlgorithmId);
constexpr std::size_t SALT_AT = CHECKSUM_ALGORITHM_AT + sizeof(AlgorithmId);
constexpr std::size_t OPSLIMIT_AT = SALT_AT + SALT_SIZE;
constexpr std::size_t MEMLIMIT_AT = OPSLIMIT_AT + LIMIT_SIZE;

// The limits `minisign -G` derives the key stream with; it halves both while the memory is not there.
constexpr std::uint64_t OPSLIMIT = crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE;
// The two limits are also the highest that parse_secret_key_file accepts from an encrypted file.
constexpr std::uint64_t MEMLIMIT = crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE;

// The file format is fixed while some of these sizes come from libsodium, so a difference has to
// stop the build.
static_assert(SALT_SIZE == 32 && FILE_SIZE == 158 && MEMLIMIT_AT + LIMIT_SIZE == HEADER_SIZE);

} // namespace

// The key id, the key and its checksum as the file lays them out, in guarded memory of their own.
struct SecretKey::Stored {
    // Empty when the guarded memory could not be had. The fixed-size spans below need all 104
    // bytes, so ready() must hold before any of them is taken; new_stored sees to that.
    GuardedBytes bytes{STORED_SIZE};
    KeyId id{}; // a copy of the first field: it is no secret

    bool ready() const { return !bytes.empty(); }
    std::span<std::uint8_t, STORED_SIZE> all() { return bytes.bytes().first<STORED_SIZE>(); }
    std::span<const std::uint8_t, STORED_SIZE> all() const { return bytes.bytes().first<STORED_SIZE>(); }
    std::span<std::uint8_t, SECRET_KEY_SIZE> secret() {
        // Bytes 8 to 71, after the key id; the checksum takes 72 to 103.
        return all().subspan<sizeof(KeyId), SECRET_KEY_SIZE>();
    }
    std::span<const std::uint8_t, SECRET_KEY_SIZE> secret() const {
        return all().subspan<sizeof(KeyId), SECRET_KEY_SIZE>();
    }
    std::span<std::uint8_t, CHECKSUM_SIZE> checksum() { return all().last<CHECKSUM_SIZE>(); }
    std::span<const std::uint8_t, CHECKSUM_SIZE> checksum() const { return all().last<CHECKSUM_SIZE>(); }

    // When the bytes are still encrypted, the id copied here is too, and stays meaningless until
    // copy_id runs after decryption.
    void from_bytes(std::span<const std::uint8_t, STORED_SIZE> in) {
        std::ranges::copy(in, all().begin());
        copy_id();
    }
    // The copy of the id taken again, once the bytes are decrypted.
    void copy_id() { std::copy_n(all().begin(), id.size(), id.begin()); }
    // Writes both places, because expected_checksum hashes the copy while a key file is written
    // from the bytes.
    void set_id(const KeyId& new_id) {
        id = new_id;
        std::ranges::copy(id, all().begin());
    }

    // BLAKE2b-256 of the signature algorithm, the key id and the secret key.
    std::array<std::uint8_t, CHECKSUM_SIZE> expected_checksum() const {
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, CHECKSUM_SIZE);
        crypto_generichash_update(&state, ALGORITHM_ED25519.data(), ALGORITHM_ED25519.size());
        // Hashes the copy of the id, not the stored field, so after decryption copy_id has to run
        // first or the right password would seem wrong.
        crypto_generichash_update(&state, id.data(), id.size());
        crypto_generichash_update(&state, secret().data(), secret().size());
        std::array<std::uint8_t, CHECKSUM_SIZE> out{};
        crypto_generichash_final(&state, out.data(), out.size());
        // The state has taken in the secret key, so it is wiped before the stack is reused.
        sodium_memzero(&state, sizeof state);
        return out;
    }

    // Whether the public half of the secret key is the one its seed gives: a damaged key fails this.
    // nullopt when there is no guarded memory to derive it in.
    std::optional<bool> consistent() const {
        // Guarded as well, because the derived pair holds the whole secret key once more.
        GuardedBytes derived(SECRET_KEY_SIZE);
        if (derived.empty()) {
            return std::nullopt;
        }
        std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
        // Reads just the first 32 bytes, the seed, and writes seed and public key to derived. The
        // comparison of all 64 bytes can therefore differ only in the public half.
        crypto_sign_seed_keypair(public_key.data(), derived.data(), secret().data());
        return sodium_memcmp(derived.data(), secret().data(), SECRET_KEY_SIZE) == 0;
    }
};

// What open needs from the front of the file to derive the key stream again; for an unencrypted
// key the salt and limits go unused.
struct SecretKeyFile::Header {
    AlgorithmId kdf{};
    std::array<std::uint8_t, SALT_SIZE> salt{};
    std::uint64_t opslimit = 0;
    std::uint64_t memlimit = 0;
};

namespace {

// The scrypt key stream over the stored fields, in guarded memory; nothing when libsodium cannot give it
// (out of memory, limits it refuses).
class KeyStream {
public:
    // Produces one stream byte for each of the 104 stored bytes. It also returns false when the
    // stream's own guarded memory is not there, which a retry with lower limits does not change.
    bool derive(std::string_view password, std::span<const std::uint8_t, SALT_SIZE> salt,
                std::uint64_t opslimit, std::uint64_t memlimit) {
        return !bytes_.empty() && crypto_pwhash_scryptsalsa208sha256(
                                      bytes_.data(), bytes_.size(), password.data(), password.size(),
                                      salt.data(), opslimit, static_cast<std::size_t>(memlimit)) == 0;
    }

    // XOR undoes itself, so open decrypts with the same call that secret_key_file_text encrypts
    // with: 0x5A ^ 0x3C is 0x66, and 0x66 ^ 0x3C is 0x5A again.
    void apply(std::span<std::uint8_t, STORED_SIZE> stored) const {
        for (std::size_t i = 0; i < STORED_SIZE; ++i) {
            stored[i] ^= bytes_.data()[i];
        }
    }

private:
    GuardedBytes bytes_{STORED_SIZE};
};

// A stored key that cannot be had without guarded memory for it.
std::expected<std::unique_ptr<SecretKey::Stored>, SecretKeyFailure> new_stored() {
    auto stored = std::make_unique<SecretKey::Stored>();
    if (!stored->ready()) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::NoGuardedMemory});
    }
    return stored;
}

} // namespace

// The special members are defined here because unique_ptr can destroy a Stored only where the type
// is complete. A moved-from key has no Stored, so its id, public_key and secret must not be
// called.
SecretKey::SecretKey(std::unique_ptr<Stored> stored) : stored_(std::move(stored)) {}
SecretKey::SecretKey(SecretKey&&) noexcept = default;
SecretKey& SecretKey::operator=(SecretKey&&) noexcept = default;
SecretKey::~SecretKey() = default;

std::expected<SecretKey, SecretKeyFailure> SecretKey::generate() {
    if (!sodium_ready()) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::SodiumNotReady});
    }
    auto stored = new_stored();
    if (!stored) {
        return std::unexpected(stored.error());
    }
    KeyId id{};
    randombytes_buf(id.data(), id.size());
    (*stored)->set_id(id);
    // Needed by the call but then dropped: libsodium also puts the public key in the second half
    // of the secret key, where public_key() finds it.
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
    crypto_sign_keypair(public_key.data(), (*stored)->secret().data());
    // The checksum covers the id and the key, so both must be in place by now, and the bytes must
    // still be writable.
    std::ranges::copy((*stored)->expected_checksum(), (*stored)->checksum().begin());
    (*stored)->bytes.make_read_only();
    return SecretKey(std::move(*stored));
}

const KeyId& SecretKey::id() const {
    return stored_->id;
}

PublicKey SecretKey::public_key() const {
    PublicKey key{stored_->id, {}};
    // Copies the public half out of the secret key without computing it; generate and open make
    // sure that it matches the seed.
    crypto_sign_ed25519_sk_to_pk(key.key.data(), stored_->secret().data());
    return key;
}

std::span<const std::uint8_t, SECRET_KEY_SIZE> SecretKey::secret() const {
    // A const unique_ptr still gives a mutable Stored, so as_const is what picks the read-only
    // overload.
    return std::as_const(*stored_).secret();
}

SecretKeyFile::SecretKeyFile(bool encrypted, std::unique_ptr<Header> header,
                             std::unique_ptr<SecretKey::Stored> stored)
    : encrypted_(encrypted), header_(std::move(header)), stored_(std::move(stored)) {}
SecretKeyFile::SecretKeyFile(SecretKeyFile&&) noexcept = default;
SecretKeyFile& SecretKeyFile::operator=(SecretKeyFile&&) noexcept = default;
SecretKeyFile::~SecretKeyFile() = default;

std::expected<SecretKey, SecretKeyFailure> SecretKeyFile::open(std::string_view password) const {
    auto key = new_stored();
    if (!key) {
        return std::unexpected(key.error());
    }
    SecretKey::Stored& stored = **key;
    // Decryption happens in this copy. The file's own bytes stay as they were read, so open can be
    // called again after a wrong password.
    stored.from_bytes(std::as_const(*stored_).all());
    if (encrypted_) {
        // Asked only of an encrypted key; for an unencrypted one the password is ignored, whatever
        // it is.
        if (password.empty()) {
            return std::unexpected(SecretKeyFailure{SecretKeyError::NoPassword});
        }
        KeyStream stream;
        if (!stream.derive(password, header_->salt, header_->opslimit, header_->memlimit)) {
            return std::unexpected(SecretKeyFailure{SecretKeyError::NotDerived});
        }
        stream.apply(stored.all());
        // from_bytes copied the id while it was still encrypted.
        stored.copy_id();
    }
    const auto checksum = stored.expected_checksum();
    // `minisign -G -W` leaves the checksum of an unencrypted key zero.
    const bool unchecked = !encrypted_ && sodium_is_zero(stored.checksum().data(), CHECKSUM_SIZE) == 1;
    // The stored checksum was decrypted along with the key, so a wrong password shows up as a
    // mismatch here; damage to an encrypted file looks the same and is also reported as
    // WrongPassword. An all-zero checksum is let through only for an unencrypted key.
    if (!unchecked && sodium_memcmp(checksum.data(), stored.checksum().data(), CHECKSUM_SIZE) != 0) {
        return std::unexpected(
            SecretKeyFailure{encrypted_ ? SecretKeyError::WrongPassword : SecretKeyError::ChecksumMismatch});
    }
    // For a key whose checksum was left zero, this is the one test of its bytes.
    const auto consistent = stored.consistent();
    if (!consistent) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::NoGuardedMemory});
    }
    if (!*consistent) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::HalvesDiffer});
    }
    stored.bytes.make_read_only();
    return SecretKey(std::move(*key));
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
    // Only the second line counts and whatever follows is ignored. Without a line end, find gives
    // npos and substr keeps the rest, so the last line end may be missing.
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    auto key = new_stored();
    // Guarded because the decoded bytes of an unencrypted file are the key itself.
    GuardedBytes bytes(FILE_SIZE);
    if (!key || bytes.empty()) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::NoGuardedMemory});
    }
    std::size_t length = 0;
    const char* end = nullptr;
    // Given a place for the end pointer, the decoder may stop early and still succeed, so end must
    // also reach the end of the line. A line that decodes to more than 158 bytes does not fit the
    // buffer and fails here as NotBase64; WrongSize below is left for shorter ones.
    const bool decoded = sodium_base642bin(bytes.data(), bytes.size(), line.data(), line.size(), nullptr,
                                           &length, &end, sodium_base64_VARIANT_ORIGINAL) == 0 &&
                         end == line.data() + line.size();
    if (!decoded) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::NotBase64});
    }
    if (length != FILE_SIZE) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::WrongSize, length, FILE_SIZE});
    }
    // The length is known to be 158 from here on, which keeps the fixed offsets below in range.
    const std::span<const std::uint8_t> view = std::as_const(bytes).bytes();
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
    (*key)->from_bytes(view.subspan<HEADER_SIZE, STORED_SIZE>());
    (*key)->bytes.make_read_only();
    return SecretKeyFile(encrypted, std::move(header), std::move(*key));
}

std::expected<SecretText, SecretKeyFailure> secret_key_file_text(const SecretKey& key,
                                                                 std::optional<std::string_view> password) {
    if (!sodium_ready()) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::SodiumNotReady});
    }
    // No password at all asks for an unencrypted file. An empty one is refused because open
    // refuses it too, and the file could not be opened again.
    if (password && password->empty()) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::EmptyPassword});
    }
    // Counts the terminating zero: 158 bytes make 53 groups of 4 characters, 212, and one more
    // makes 213. That is why LINE_SIZE - 1 characters go into the text.
    constexpr std::size_t LINE_SIZE = sodium_base64_ENCODED_LEN(FILE_SIZE, sodium_base64_VARIANT_ORIGINAL);
    GuardedBytes bytes(FILE_SIZE);
    GuardedBytes line(LINE_SIZE);
    if (bytes.empty() || line.empty()) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::NoGuardedMemory});
    }
    const std::span<std::uint8_t> out = bytes.bytes();
    std::ranges::copy(ALGORITHM_ED25519, out.begin());
    std::ranges::copy(password ? KDF_SCRYPT : KDF_NONE, out.begin() + KDF_AT);
    std::ranges::copy(CHECKSUM_BLAKE2B, out.begin() + CHECKSUM_ALGORITHM_AT);
    const auto stored = out.subspan<HEADER_SIZE, STORED_SIZE>();
    std::ranges::copy(key.stored_->all(), stored.begin());
    if (password) {
        const auto salt = out.subspan<SALT_AT, SALT_SIZE>();
        // A new salt for each file, so the same password does not give the same key stream twice.
        randombytes_buf(salt.data(), salt.size());
        std::uint64_t opslimit = OPSLIMIT;
        std::uint64_t memlimit = MEMLIMIT;
        KeyStream stream;
        // Each failure halves both limits: memory goes from 1 GiB to 512 MiB and so on. It reaches
        // its 16 MiB minimum before the operations limit reaches its own, so at most seven tries
        // are made.
        while (!stream.derive(*password, salt, opslimit, memlimit)) {
            opslimit /= 2;
            memlimit /= 2;
            if (opslimit < crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_MIN ||
                memlimit < crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_MIN) {
                return std::unexpected(SecretKeyFailure{SecretKeyError::NotDerived});
            }
        }
        // The limits that worked, not the ones first tried, must go into the header, because open
        // derives the stream from what it finds there.
        store_le64(out, OPSLIMIT_AT, opslimit);
        store_le64(out, MEMLIMIT_AT, memlimit);
        // Comes after the plain key was copied into stored, and changes only those 104 bytes; the
        // header stays readable.
        stream.apply(stored);
    }
    sodium_bin2base64(reinterpret_cast<char*>(line.data()), line.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    SecretText text;
    // The && chain keeps the pieces in order and stops at the first that SecretText does not take,
    // so a partial text is never returned.
    const bool fits = text.append(UNTRUSTED_PREFIX) &&
                      text.append(password ? ENCRYPTED_COMMENT : UNENCRYPTED_COMMENT) &&
                      text.push_back('\n') && text.append(line.text(LINE_SIZE - 1)) && text.push_back('\n');
    if (!fits) {
        return std::unexpected(SecretKeyFailure{SecretKeyError::NoGuardedMemory});
    }
    return text;
}

// 2 + 8 + 32 = 42 bytes, which make 56 base64 characters. Nothing in them is secret, so an
// ordinary vector will do.
std::string public_key_line(const PublicKey& key) {
    std::vector<std::uint8_t> bytes(ALGORITHM_ED25519.begin(), ALGORITHM_ED25519.end());
    bytes.insert(bytes.end(), key.id.begin(), key.id.end());
    bytes.insert(bytes.end(), key.key.begin(), key.key.end());
    return encode_base64(bytes);
}

std::string public_key_file_text(const PublicKey& key) {
    // minisign 0.11 names the key id in this comment without leading zeros.
    std::string id = key_id_text(key.id);
    // "00A1B2C3D4E5F607" loses its two zeros. For an id of zeros only, find_first_not_of gives
    // npos and the min cuts 15 of the 16 digits, leaving "0".
    id.erase(0, std::min(id.find_first_not_of('0'), id.size() - 1));
    return std::string(UNTRUSTED_PREFIX) + std::string(PUBLIC_KEY_COMMENT) + id + "\n" +
           public_key_line(key) + "\n";
}

} // namespace zento::minisign
