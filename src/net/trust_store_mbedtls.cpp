// The trust store over mbedTLS (the Windows build's curl), shared by every mbedtls_ssl_config: mbedTLS asks
// its trusted-certificate callback for the candidate parents of each certificate of a chain, and the
// callback hands over the roots whose subject is that certificate's issuer, embedded ones read in place from
// their DER, so that only those are decoded. curl hands the configuration over after its own (empty) CA
// set-up, and the callback replaces any CA chain set there.
#include "net/trust_store.h"

#include <algorithm>
#include <mbedtls/platform.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>
#include <string>
#include <utility>

#if !defined(MBEDTLS_X509_TRUSTED_CERTIFICATE_CALLBACK)
#error "mbedTLS built without MBEDTLS_X509_TRUSTED_CERTIFICATE_CALLBACK (see scripts/build-windows-deps)"
#endif

namespace zento::net {

namespace {

std::span<const unsigned char> bytes_of(const mbedtls_x509_buf& buffer) {
    return {buffer.p, buffer.len};
}

// A list of certificates as mbedTLS takes it from the callback: allocated with mbedtls_calloc, released by
// mbedTLS (mbedtls_x509_crt_free, then mbedtls_free) once the verification is over.
class Candidates {
public:
    Candidates() = default;
    Candidates(const Candidates&) = delete;
    Candidates& operator=(const Candidates&) = delete;
    ~Candidates() {
        if (list_) {
            mbedtls_x509_crt_free(list_);
            mbedtls_free(list_);
        }
    }

    // The DER stays where it is and must outlive the list.
    void add(std::span<const unsigned char> der) {
        if (!list_) {
            list_ = static_cast<mbedtls_x509_crt*>(mbedtls_calloc(1, sizeof(mbedtls_x509_crt)));
            if (!list_) {
                return;
            }
            mbedtls_x509_crt_init(list_);
        }
        static_cast<void>(mbedtls_x509_crt_parse_der_nocopy(list_, der.data(), der.size()));
    }

    // The list, or nullptr when no certificate made it in.
    mbedtls_x509_crt* release() {
        if (list_ && list_->raw.p == nullptr) {
            return nullptr; // the destructor frees the empty head
        }
        return std::exchange(list_, nullptr);
    }

private:
    mbedtls_x509_crt* list_ = nullptr;
};

} // namespace

struct TrustStore::Store {
    explicit Store(std::span<const RootCertificate> roots) : embedded(roots) {
        mbedtls_x509_crt_init(&extra);
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    ~Store() { mbedtls_x509_crt_free(&extra); }

    static int candidates_for(void* self, const mbedtls_x509_crt* child, mbedtls_x509_crt** found) {
        const auto& store = *static_cast<const Store*>(self);
        const auto issuer = bytes_of(child->issuer_raw);
        Candidates candidates;
        for (const RootCertificate& root : roots_with_subject(store.embedded, issuer)) {
            candidates.add(root.der);
        }
        for (const mbedtls_x509_crt* root = &store.extra; root && root->raw.p; root = root->next) {
            if (std::ranges::equal(bytes_of(root->subject_raw), issuer)) {
                candidates.add(bytes_of(root->raw));
            }
        }
        *found = candidates.release();
        return 0;
    }

    std::span<const RootCertificate> embedded;
    mbedtls_x509_crt extra; // the extra roots, parsed once
};

TrustStore::TrustStore(std::span<const RootCertificate> embedded)
    : store_(std::make_unique<Store>(embedded)) {}

TrustStore::~TrustStore() = default;

// mbedTLS only reads the store during handshakes; its interface is not const-qualified.
void TrustStore::install(void* ssl_context) const {
    mbedtls_ssl_conf_ca_cb(static_cast<mbedtls_ssl_config*>(ssl_context), &Store::candidates_for,
                           store_.get());
}

// mbedtls_x509_crt_parse takes PEM with its terminating NUL counted, and skips the blocks it cannot parse.
void TrustStore::add_certificates(std::string_view pem) {
    if (pem.empty()) {
        return;
    }
    const std::string terminated(pem);
    static_cast<void>(mbedtls_x509_crt_parse(
        &store_->extra, reinterpret_cast<const unsigned char*>(terminated.c_str()), terminated.size() + 1));
}

} // namespace zento::net
