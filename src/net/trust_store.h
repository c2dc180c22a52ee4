#pragma once
// Root certificates in a certificate store of the TLS library (OpenSSL; mbedTLS on Windows) that every
// connection of the client shares. The embedded roots come as a table indexed by subject
// (net/embedded_roots.h): a root is decoded when a chain first names its subject, not at start, so that a run
// pays for the one root its server's chain ends in rather than for the whole Mozilla list.

#include "net/embedded_roots.h"

#include <memory>
#include <span>
#include <string_view>

namespace zento::net {

class TrustStore {
public:
    // The store trusting the roots of embedded (a table that outlives every store, in the order of
    // net/embedded_roots.h) and every certificate of extra_pem; a PEM text that does not parse adds nothing.
    // Stores are cached by table and text, so clients with the same roots share one.
    static std::shared_ptr<const TrustStore> of(std::span<const RootCertificate> embedded,
                                                std::string_view extra_pem);

    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;
    ~TrustStore();

    // Makes a TLS configuration, given untyped as curl hands it out (OpenSSL's SSL_CTX, mbedTLS's
    // mbedtls_ssl_config), verify against this store.
    void install(void* ssl_context) const;

private:
    explicit TrustStore(std::span<const RootCertificate> embedded);
    void add_certificates(std::string_view pem);

    struct Store; // the TLS library's own
    std::unique_ptr<Store> store_;
};

} // namespace zento::net
