#pragma once
// Root certificates parsed once into a certificate store of the TLS library (OpenSSL; mbedTLS on Windows)
// that every connection of the client shares: reading the Mozilla list anew for each handshake would cost
// more than a large download's margin.

#include <memory>
#include <string_view>

namespace zento::net {

class TrustStore {
public:
    // The store holding every certificate of these PEM texts; a text that does not parse adds nothing.
    // Stores are cached by content, so clients with the same roots share one.
    static std::shared_ptr<const TrustStore> of(std::string_view embedded_pem, std::string_view extra_pem);

    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;
    ~TrustStore();

    // Makes a TLS configuration, given untyped as curl hands it out (OpenSSL's SSL_CTX, mbedTLS's
    // mbedtls_ssl_config), verify against this store.
    void install(void* ssl_context) const;

private:
    TrustStore();
    void add_certificates(std::string_view pem);

    struct Store; // the TLS library's own
    std::unique_ptr<Store> store_;
};

} // namespace zento::net
