#include "update/package_signature.h"

#include "signature/binding.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace zento {

namespace {

std::unexpected<SignatureFailure> refused(SignatureFailureKind kind) {
    return std::unexpected(SignatureFailure{.kind = kind});
}

// The member's signature text: as given when it is one, else the text its base64 holds.
std::optional<std::string> signature_text(const std::string& member) {
    if (member.starts_with("untrusted comment:")) {
        return member;
    }
    auto decoded = minisign::decode_base64(member);
    if (!decoded) {
        return std::nullopt;
    }
    return std::string(decoded->begin(), decoded->end());
}

// The binding of the trusted comment (signature/binding.h) must be the manifest's: over the file name that
// will be started and the names that will be deleted.
std::expected<minisign::ReleaseStatement, SignatureFailure>
bound_statement(const std::string& trusted_comment, const UpdateManifest& manifest) {
    const std::size_t start = trusted_comment.find(minisign::BINDING_START);
    if (start == std::string::npos) {
        return refused(SignatureFailureKind::Unbound);
    }
    auto statement = minisign::signed_statement(trusted_comment);
    if (!statement) {
        return refused(SignatureFailureKind::NoStatement);
    }
    if (trusted_comment.substr(start) !=
        minisign::instructions_binding(manifest.exe_name, manifest.files_to_delete)) {
        return refused(SignatureFailureKind::InstructionsMismatch);
    }
    // The names are bound joined by NUL: "a\0b" would stand for the two names a and b.
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
    for (const std::string& name : manifest.files_to_delete) {
        if (std::ranges::any_of(name, control)) {
            return refused(SignatureFailureKind::ControlInDeleteName);
        }
    }
    return std::move(*statement);
}

} // namespace

// The hashing thread and the ring it takes the bytes from. The receiving thread writes only free space and
// the hashing thread reads only written space, each outside the lock; the counts are under it.
struct PackageCheck::Hashing {
    explicit Hashing(minisign::MessageVerifier& verifier) : verifier_(verifier), ring_(RING_SIZE) {
        thread_ = std::thread([this] { hash_until_done(); });
    }

    ~Hashing() { finish(); }
    Hashing(const Hashing&) = delete;
    Hashing& operator=(const Hashing&) = delete;

    void add(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return written_ - hashed_ < ring_.size(); });
            const std::size_t at = written_ % ring_.size();
            const std::size_t count =
                std::min({bytes.size(), ring_.size() - (written_ - hashed_), ring_.size() - at});
            lock.unlock();
            std::copy_n(bytes.begin(), count, ring_.begin() + static_cast<std::ptrdiff_t>(at));
            bytes = bytes.subspan(count);
            lock.lock();
            written_ += count;
            changed_.notify_all();
        }
    }

    // Waits until every byte added is hashed; the thread ends.
    void finish() {
        if (!thread_.joinable()) {
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
            changed_.notify_all();
        }
        thread_.join();
    }

private:
    static constexpr std::size_t RING_SIZE = 8 * 1024 * 1024;

    void hash_until_done() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return written_ > hashed_ || done_; });
            if (written_ == hashed_) {
                return; // done, and nothing is left
            }
            const std::size_t at = hashed_ % ring_.size();
            const std::size_t count = std::min(written_ - hashed_, ring_.size() - at);
            lock.unlock();
            verifier_.update(std::span(ring_).subspan(at, count));
            lock.lock();
            hashed_ += count;
            changed_.notify_all();
        }
    }

    minisign::MessageVerifier& verifier_;
    std::vector<std::uint8_t> ring_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t written_ = 0;
    std::uint64_t hashed_ = 0;
    bool done_ = false;
    std::thread thread_;
};

PackageCheck::PackageCheck(const minisign::Signature& signature, const minisign::PublicKey& key,
                           minisign::ReleaseStatement statement)
    : verifier_(std::make_unique<minisign::MessageVerifier>(signature, key)), key_id_(key.id),
      statement_(std::move(statement)) {
    if (signature.algorithm == minisign::Algorithm::Prehashed) {
        try {
            hashing_ = std::make_unique<Hashing>(*verifier_);
        } catch (const std::system_error&) {
            // No thread to spare: absorb hashes on the receiving thread.
        }
    }
}

PackageCheck::PackageCheck(PackageCheck&&) noexcept = default;
PackageCheck::~PackageCheck() = default;

void PackageCheck::absorb(std::span<const std::uint8_t> next) {
    if (hashing_) {
        hashing_->add(next);
    } else {
        verifier_->update(next);
    }
}

std::expected<void, SignatureFailure> PackageCheck::verify(std::span<const std::uint8_t> package) {
    if (hashing_) {
        hashing_->finish();
    }
    if (!verifier_->verify(package)) {
        return refused(SignatureFailureKind::PackageMismatch);
    }
    return {};
}

std::string PackageCheck::key_id() const {
    return minisign::key_id_text(key_id_);
}

std::expected<std::optional<PackageCheck>, SignatureFailure> check_signature(const UpdateManifest& manifest,
                                                                             std::string_view keys) {
    if (keys.empty()) {
        return std::nullopt;
    }
    auto trusted = minisign::parse_public_keys(keys);
    if (!trusted) {
        return std::unexpected(
            SignatureFailure{.kind = SignatureFailureKind::BuildKeysMalformed, .keys = trusted.error()});
    }
    const SignatureMember& member = manifest.signature;
    if (member.kind == SignatureMember::Kind::Absent) {
        return refused(SignatureFailureKind::Unsigned);
    }
    if (member.kind == SignatureMember::Kind::NotText) {
        return refused(SignatureFailureKind::NotText);
    }
    if (member.text.size() > SIGNATURE_MEMBER_LIMIT) {
        return std::unexpected(
            SignatureFailure{.kind = SignatureFailureKind::TooLong, .size = member.text.size()});
    }
    auto text = signature_text(member.text);
    if (!text) {
        return refused(SignatureFailureKind::NotASignature);
    }
    auto signature = minisign::parse_signature(*text);
    if (!signature) {
        return std::unexpected(
            SignatureFailure{.kind = SignatureFailureKind::Malformed, .parse = signature.error()});
    }
    const auto key = std::ranges::find(*trusted, signature->key_id, &minisign::PublicKey::id);
    if (key == trusted->end()) {
        return std::unexpected(
            SignatureFailure{.kind = SignatureFailureKind::UntrustedKey, .key_id = signature->key_id});
    }
    if (!minisign::trusted_comment_verifies(*signature, *key)) {
        return refused(SignatureFailureKind::CommentMismatch);
    }
    auto statement = bound_statement(signature->trusted_comment, manifest);
    if (!statement) {
        return std::unexpected(std::move(statement.error()));
    }
    return std::optional<PackageCheck>(std::in_place, *signature, *key, std::move(*statement));
}

} // namespace zento
