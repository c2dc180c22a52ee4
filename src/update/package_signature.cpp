#include "update/package_signature.h"

#include "common/text.h"
#include "signature/binding.h"
#include "update/catalogue.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace zento {

namespace {

// The largest signature member read; a minisign signature with a long trusted comment stays far below it.
constexpr std::size_t SIGNATURE_MEMBER_LIMIT = 16'384;

// The English details of INVALID_SIGNATURE.
constexpr std::string_view NOT_TEXT = "the signature member is not a string";
constexpr std::string_view TOO_LONG = "the signature member is {} bytes, more than {}";
constexpr std::string_view BUILD_KEYS_MALFORMED = "this build's keys do not parse ({})";
constexpr std::string_view UNTRUSTED_KEY = "key id {} is not trusted by this updater";
constexpr std::string_view COMMENT_MISMATCH = "the trusted comment does not match its signature";
constexpr std::string_view INSTRUCTIONS_MISMATCH = "the manifest's instructions differ from the signed ones";
constexpr std::string_view PACKAGE_MISMATCH = "the package does not match its signature";

std::unexpected<std::string> invalid(std::string detail) {
    return std::unexpected(fill_text(text::INVALID_SIGNATURE, {std::move(detail)}));
}

// The member's signature text: as given when it is one, else the text its base64 holds.
std::expected<std::string, std::string> signature_text(const std::string& member) {
    if (member.starts_with("untrusted comment:")) {
        return member;
    }
    auto decoded = minisign::decode_base64(member);
    if (!decoded) {
        return std::unexpected("neither a minisign signature nor base64 of one");
    }
    return std::string(decoded->begin(), decoded->end());
}

// The binding of the trusted comment (signature/binding.h), when it carries one, must be the manifest's: over
// the file name that will be started and the names that will be deleted.
bool binding_matches(const std::string& trusted_comment, const UpdateManifest& manifest) {
    const std::size_t start = trusted_comment.find(minisign::BINDING_START);
    return start == std::string::npos ||
           trusted_comment.substr(start) ==
               minisign::instructions_binding(manifest.exe_name, manifest.files_to_delete);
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

PackageCheck::PackageCheck(const minisign::Signature& signature, const minisign::PublicKey& key)
    : verifier_(std::make_unique<minisign::MessageVerifier>(signature, key)), key_id_(key.id) {
    if (signature.algorithm == minisign::Algorithm::Prehashed) {
        try {
            hashing_ = std::make_unique<Hashing>(*verifier_);
        } catch (const std::system_error&) {
            // No thread to spare: absorb hashes on the receiving thread.
        }
    }
}

PackageCheck::PackageCheck(PackageCheck&&) noexcept = default;
PackageCheck& PackageCheck::operator=(PackageCheck&&) noexcept = default;
PackageCheck::~PackageCheck() = default;

void PackageCheck::absorb(std::span<const std::uint8_t> next) {
    if (hashing_) {
        hashing_->add(next);
    } else {
        verifier_->update(next);
    }
}

std::expected<void, std::string> PackageCheck::verify(std::span<const std::uint8_t> package) {
    if (hashing_) {
        hashing_->finish();
    }
    if (!verifier_->verify(package)) {
        return invalid(std::string(PACKAGE_MISMATCH));
    }
    return {};
}

std::string PackageCheck::key_id() const {
    return minisign::key_id_text(key_id_);
}

std::expected<std::optional<PackageCheck>, std::string> check_signature(const UpdateManifest& manifest,
                                                                        std::string_view keys) {
    if (keys.empty()) {
        return std::nullopt;
    }
    auto trusted = minisign::parse_public_keys(keys);
    if (!trusted) {
        return invalid(fill_text(BUILD_KEYS_MALFORMED, {trusted.error()}));
    }
    const SignatureMember& member = manifest.signature;
    if (member.kind == SignatureMember::Kind::Absent) {
        return std::unexpected(std::string(text::UNSIGNED_PACKAGE));
    }
    if (member.kind == SignatureMember::Kind::NotText) {
        return invalid(std::string(NOT_TEXT));
    }
    if (member.text.size() > SIGNATURE_MEMBER_LIMIT) {
        return invalid(fill_text(
            TOO_LONG, {std::to_string(member.text.size()), std::to_string(SIGNATURE_MEMBER_LIMIT)}));
    }
    auto text = signature_text(member.text);
    if (!text) {
        return invalid(std::move(text.error()));
    }
    auto signature = minisign::parse_signature(*text);
    if (!signature) {
        return invalid(std::move(signature.error()));
    }
    const auto key = std::ranges::find(*trusted, signature->key_id, &minisign::PublicKey::id);
    if (key == trusted->end()) {
        return invalid(fill_text(UNTRUSTED_KEY, {minisign::key_id_text(signature->key_id)}));
    }
    if (!minisign::trusted_comment_verifies(*signature, *key)) {
        return invalid(std::string(COMMENT_MISMATCH));
    }
    if (!binding_matches(signature->trusted_comment, manifest)) {
        return invalid(std::string(INSTRUCTIONS_MISMATCH));
    }
    return std::optional<PackageCheck>(std::in_place, *signature, *key);
}

} // namespace zento
