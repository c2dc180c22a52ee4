// The trust store over OpenSSL: one X509_STORE, shared by every SSL_CTX.
#include "net/trust_store.h"

#include <climits>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace zento::net {

namespace {
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct InfoStackDeleter {
    void operator()(STACK_OF(X509_INFO) * infos) const { sk_X509_INFO_pop_free(infos, X509_INFO_free); }
};
} // namespace

struct TrustStore::Store {
    Store() : certificates(X509_STORE_new()) {}
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    ~Store() { X509_STORE_free(certificates); }
    X509_STORE* certificates;
};

TrustStore::TrustStore() : store_(std::make_unique<Store>()) {}

TrustStore::~TrustStore() = default;

void TrustStore::install(void* ssl_context) const {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_context), store_->certificates);
}

void TrustStore::add_certificates(std::string_view pem) {
    if (!store_->certificates || pem.empty() || pem.size() > INT_MAX) {
        return;
    }
    const std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    const std::unique_ptr<STACK_OF(X509_INFO), InfoStackDeleter> infos(
        bio ? PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (infos) {
        for (int i = 0; i < sk_X509_INFO_num(infos.get()); ++i) {
            if (X509* certificate = sk_X509_INFO_value(infos.get(), i)->x509) {
                X509_STORE_add_cert(store_->certificates, certificate);
            }
        }
    }
    ERR_clear_error(); // parse errors must not surface in a later TLS error text
}

} // namespace zento::net
