#include "net/trust_store.h"

#include <mutex>
#include <string>

namespace zento::net {

namespace {
struct CachedStore {
    std::string embedded;
    std::string extra;
    std::shared_ptr<const TrustStore> store;
};
} // namespace

std::shared_ptr<const TrustStore> TrustStore::of(std::string_view embedded_pem, std::string_view extra_pem) {
    static std::mutex mutex;
    static CachedStore cached;
    const std::lock_guard lock(mutex);
    if (!cached.store || cached.embedded != embedded_pem || cached.extra != extra_pem) {
        std::shared_ptr<TrustStore> fresh(new TrustStore());
        fresh->add_certificates(embedded_pem);
        fresh->add_certificates(extra_pem);
        cached = CachedStore{std::string(embedded_pem), std::string(extra_pem), std::move(fresh)};
    }
    return cached.store;
}

} // namespace zento::net
