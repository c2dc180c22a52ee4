// The trust store over mbedTLS (the Windows build's curl): one certificate chain, shared by every
// mbedtls_ssl_config. curl hands the configuration to the callback after its own (empty) CA set-up, so the
// chain installed here is the one the handshake verifies against. The embedded roots are read in place from
// their DER (no PEM decoding, no copy); deciding per handshake needs mbedTLS's trusted-certificate callback,
// which the library as built here leaves out.
#include "net/trust_store.h"

#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>
#include <string>

namespace zento::net {

struct TrustStore::Store {
    Store() { mbedtls_x509_crt_init(&chain); }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    ~Store() { mbedtls_x509_crt_free(&chain); }
    mbedtls_x509_crt chain;
};

TrustStore::TrustStore(std::span<const RootCertificate> embedded) : store_(std::make_unique<Store>()) {
    for (const RootCertificate& root : embedded) {
        static_cast<void>(
            mbedtls_x509_crt_parse_der_nocopy(&store_->chain, root.der.data(), root.der.size()));
    }
}

TrustStore::~TrustStore() = default;

// mbedTLS only reads the chain during handshakes; its interface is not const-qualified.
void TrustStore::install(void* ssl_context) const {
    mbedtls_ssl_conf_ca_chain(static_cast<mbedtls_ssl_config*>(ssl_context), &store_->chain, nullptr);
}

// mbedtls_x509_crt_parse takes PEM with its terminating NUL counted, and skips the blocks it cannot parse.
void TrustStore::add_certificates(std::string_view pem) {
    if (pem.empty()) {
        return;
    }
    const std::string terminated(pem);
    static_cast<void>(mbedtls_x509_crt_parse(
        &store_->chain, reinterpret_cast<const unsigned char*>(terminated.c_str()), terminated.size() + 1));
}

} // namespace zento::net
