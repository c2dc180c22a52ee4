#include "net/trust_store.h"

#include <climits>
#include <mutex>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <string>

namespace zento::net {

namespace {

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct InfoStackDeleter {
    void operator()(STACK_OF(X509_INFO) * infos) const { sk_X509_INFO_pop_free(infos, X509_INFO_free); }
};

struct CachedStore {
    std::string embedded;
    std::string extra;
    std::shared_ptr<const TrustStore> store;
};

} // namespace

TrustStore::TrustStore() : store_(X509_STORE_new()) {}

TrustStore::~TrustStore() {
    X509_STORE_free(store_);
}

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

void TrustStore::install(void* ssl_context) const {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_context), store_);
}

void TrustStore::add_certificates(std::string_view pem) {
    if (!store_ || pem.empty() || pem.size() > INT_MAX) {
        return;
    }
    const std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    const std::unique_ptr<STACK_OF(X509_INFO), InfoStackDeleter> infos(
        bio ? PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (infos) {
        for (int i = 0; i < sk_X509_INFO_num(infos.get()); ++i) {
            if (X509* certificate = sk_X509_INFO_value(infos.get(), i)->x509) {
                X509_STORE_add_cert(store_, certificate);
            }
        }
    }
    ERR_clear_error(); // parse errors must not surface in a later TLS error text
}

} // namespace zento::net
