/*
 * Keeps the most recently built trust store for reuse and finds the roots that carry a given
 * subject. A request with another table or PEM text replaces the cached store, while holders of
 * the old one keep it alive through their shared pointers.
 */
#include "net/trust_store.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace zento::net {

namespace {
struct CachedStore {
    std::span<const RootCertificate> embedded;
    std::string extra;
    std::shared_ptr<const TrustStore> store;
};

bool subject_less(std::span<const unsigned char> a, std::span<const unsigned char> b) {
    return std::ranges::lexicographical_compare(a, b);
}
} // namespace

std::span<const RootCertificate> roots_with_subject(std::span<const RootCertificate> sorted,
                                                    std::span<const unsigned char> subject) {
    // The binary search needs the table in bytewise subject order, where a prefix sorts first: 30
    // 31 comes before 30 31 00. The result views the table itself and is empty without a match.
    const auto [first, last] =
        std::ranges::equal_range(sorted, subject, subject_less, &RootCertificate::subject);
    return {first, last};
}

std::shared_ptr<const TrustStore> TrustStore::of(std::span<const RootCertificate> embedded,
                                                 std::string_view extra_pem) {
    static std::mutex mutex;
    static CachedStore cached;
    // Held while a store is built, so simultaneous callers with equal roots get one store.
    const std::lock_guard lock(mutex);
    const bool same_table =
        cached.embedded.data() == embedded.data() && cached.embedded.size() == embedded.size();
    if (!cached.store || !same_table || cached.extra != extra_pem) {
        std::shared_ptr<TrustStore> fresh(new TrustStore(embedded));
        fresh->add_certificates(extra_pem);
        cached = CachedStore{embedded, std::string(extra_pem), std::move(fresh)};
    }
    return cached.store;
}

} // namespace zento::net
