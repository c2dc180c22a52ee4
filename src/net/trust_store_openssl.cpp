// The trust store over OpenSSL: one X509_STORE, shared by every SSL_CTX. The extra roots are in it from the
// start; an embedded root joins it when a verification first asks the store for its subject, through the
// store's issuer and certificate lookups, which then search the store as OpenSSL's own would. Every root
// with the asked subject joins at once, so each candidate is tried.
#include "net/trust_store.h"

#include <climits>
#include <mutex>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace zento::net {

namespace {
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct InfoStackDeleter {
    void operator()(STACK_OF(X509_INFO) * infos) const { sk_X509_INFO_pop_free(infos, X509_INFO_free); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

// Fills the certificate's cache of its extensions, which OpenSSL otherwise fills on first use and reads
// unlocked afterwards: done before the certificate joins the shared store, no thread fills it later.
void add_to_store(X509_STORE* store, X509* certificate) {
    X509_check_purpose(certificate, -1, 0);
    X509_STORE_add_cert(store, certificate);
}

// The slot of an X509_STORE that points back at its TrustStore::Store.
int store_slot() {
    static const int slot = X509_STORE_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}
} // namespace

struct TrustStore::Store {
    explicit Store(std::span<const RootCertificate> roots)
        : certificates(X509_STORE_new()), embedded(roots), decoded(new std::once_flag[roots.size()]) {
        if (certificates) {
            X509_STORE_set_ex_data(certificates, store_slot(), this);
            X509_STORE_set_get_issuer(certificates, &Store::get_issuer);
            X509_STORE_set_lookup_certs(certificates, &Store::lookup_certs);
        }
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    ~Store() { X509_STORE_free(certificates); }

    // Adds the embedded roots named so to the store, each decoded once in the store's life.
    void add_embedded(const X509_NAME* name) {
        const unsigned char* der = nullptr;
        std::size_t der_size = 0;
        if (name == nullptr || X509_NAME_get0_der(name, &der, &der_size) != 1) {
            return;
        }
        const auto candidates = roots_with_subject(embedded, std::span(der, der_size));
        for (const RootCertificate& root : candidates) {
            std::call_once(decoded[static_cast<std::size_t>(&root - embedded.data())],
                           [&] { add_der(root.der); });
        }
    }

    // Decoding our own roots raises no error worth keeping; whatever it raises is dropped, and nothing else.
    void add_der(std::span<const unsigned char> der) const {
        ERR_set_mark();
        const unsigned char* at = der.data();
        const std::unique_ptr<X509, CertificateDeleter> certificate(
            der.size() <= LONG_MAX ? d2i_X509(nullptr, &at, static_cast<long>(der.size())) : nullptr);
        if (certificate) {
            add_to_store(certificates, certificate.get());
        }
        ERR_pop_to_mark();
    }

    static Store* of(X509_STORE_CTX* context) {
        return static_cast<Store*>(X509_STORE_get_ex_data(X509_STORE_CTX_get0_store(context), store_slot()));
    }

    static int get_issuer(X509** issuer, X509_STORE_CTX* context, X509* certificate) {
        of(context)->add_embedded(X509_get_issuer_name(certificate));
        return X509_STORE_CTX_get1_issuer(issuer, context, certificate);
    }

    static STACK_OF(X509) * lookup_certs(X509_STORE_CTX* context, const X509_NAME* name) {
        of(context)->add_embedded(name);
        return X509_STORE_CTX_get1_certs(context, name);
    }

    X509_STORE* certificates;
    std::span<const RootCertificate> embedded;
    std::unique_ptr<std::once_flag[]> decoded; // one per embedded root
};

TrustStore::TrustStore(std::span<const RootCertificate> embedded)
    : store_(std::make_unique<Store>(embedded)) {}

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
                add_to_store(store_->certificates, certificate);
            }
        }
    }
    ERR_clear_error(); // parse errors must not surface in a later TLS error text
}

} // namespace zento::net
