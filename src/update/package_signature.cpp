#include "update/package_signature.h"

#include "signature/binding.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace zento {

namespace {

std::unexpected<SignatureFailure> refused(SignatureFailureKind kind) {
    return std::unexpected(SignatureFailure{.kind = kind});
}

// The binding of the trusted comment (signature/binding.h) must be the manifest's: over the file name that
// will be started and the names that will be deleted. The product and number are required unless rule says
// otherwise; nothing then stands for a comment that states none.
std::expected<std::optional<minisign::ReleaseStatement>, SignatureFailure>
bound_statement(const std::string& trusted_comment, const UpdateManifest& manifest, StatementRule rule) {
    const std::size_t start = trusted_comment.find(minisign::BINDING_START);
    if (start == std::string::npos) {
        return refused(SignatureFailureKind::Unbound);
    }
    auto statement = minisign::signed_statement(trusted_comment);
    if (!statement && rule == StatementRule::Required) {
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
    return statement;
}

} // namespace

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

// The hashing thread, reading the bytes where they landed. The receiving thread publishes under the lock how
// far they reach, a step at a time and whenever it lets go of them; the hashing thread reads the published
// bytes outside the lock, and only those. Before the bytes move or go, the receiver waits until every
// published byte is hashed, so that no read outlives them.
struct PackageCheck::Hashing {
    explicit Hashing(minisign::MessageVerifier& verifier) : verifier_(verifier) {
        thread_ = std::thread([this] { hash_until_done(); });
    }

    // Bytes not yet published are dropped: the package is not verified.
    ~Hashing() { stop(false); }
    Hashing(const Hashing&) = delete;
    Hashing& operator=(const Hashing&) = delete;

    void add(std::span<const std::uint8_t> bytes) {
        if (bytes.empty()) {
            return;
        }
        if (start_ == nullptr) {
            start_ = bytes.data() - told_; // the first bytes, or the first since they moved
        }
        told_ += bytes.size();
        if (told_ - published_by_receiver_ >= PUBLISH_STEP) {
            const std::lock_guard lock(mutex_);
            publish();
        }
    }

    // Every byte told is hashed when it returns; the next add says where the bytes are.
    void settle() {
        std::unique_lock lock(mutex_);
        publish();
        changed_.wait(lock, [this] { return hashed_ == published_; });
        start_ = nullptr;
    }

    // Waits until every byte added is hashed; the thread ends.
    void finish() { stop(true); }

private:
    // Bytes told before the hashing thread hears of them: about 16 reads, so that neither thread is woken
    // for each one.
    static constexpr std::uint64_t PUBLISH_STEP = 1024 * 1024;

    // The thread ends: after hashing every byte told, or after its read under way.
    void stop(bool hash_the_rest) {
        if (!thread_.joinable()) {
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            if (hash_the_rest) {
                publish();
            }
            done_ = true;
            abandoned_ = !hash_the_rest;
            changed_.notify_all();
        }
        thread_.join();
    }

    // Under the lock.
    void publish() {
        base_ = start_;
        published_ = told_;
        published_by_receiver_ = told_;
        changed_.notify_all();
    }

    void hash_until_done() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return published_ > hashed_ || done_; });
            if (published_ == hashed_ || abandoned_) {
                return; // done, and nothing is left or nothing more is wanted
            }
            const std::span<const std::uint8_t> next(base_ + hashed_, published_ - hashed_);
            lock.unlock();
            verifier_.update(next);
            lock.lock();
            hashed_ += next.size();
            changed_.notify_all();
        }
    }

    minisign::MessageVerifier& verifier_;
    // The receiving thread's own: where byte 0 is, how many bytes it was told, how many it published.
    const std::uint8_t* start_ = nullptr;
    std::uint64_t told_ = 0;
    std::uint64_t published_by_receiver_ = 0;
    // Under the lock.
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::uint8_t* base_ = nullptr;
    std::uint64_t published_ = 0;
    std::uint64_t hashed_ = 0;
    bool done_ = false;
    bool abandoned_ = false;
    std::thread thread_;
};

PackageCheck::PackageCheck(const minisign::Signature& signature, const minisign::PublicKey& key,
                           minisign::ReleaseStatement statement)
    : verifier_(std::make_unique<minisign::MessageVerifier>(signature, key)), key_id_(key.id),
      statement_(std::move(statement)), index_hash_(minisign::signed_index_hash(signature.trusted_comment)) {
    if (signature.algorithm == minisign::Algorithm::Prehashed) {
        try {
            hashing_ = std::make_unique<Hashing>(*verifier_);
        } catch (const std::system_error&) {
            // No thread to spare: the bytes are hashed on the receiving thread as they arrive.
        }
    }
}

PackageCheck::PackageCheck(PackageCheck&&) noexcept = default;
PackageCheck::~PackageCheck() = default;

void PackageCheck::arrived(std::span<const std::uint8_t> next) {
    if (hashing_) {
        hashing_->add(next);
    } else {
        verifier_->update(next);
    }
}

void PackageCheck::moving() {
    if (hashing_) {
        hashing_->settle();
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

std::expected<std::optional<PackageCheck>, SignatureFailure>
check_signature(const UpdateManifest& manifest, std::string_view keys, StatementRule rule) {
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
    auto statement = bound_statement(signature->trusted_comment, manifest, rule);
    if (!statement) {
        return std::unexpected(std::move(statement.error()));
    }
    return std::optional<PackageCheck>(std::in_place, *signature, *key,
                                       std::move(*statement).value_or(minisign::ReleaseStatement{}));
}

} // namespace zento
