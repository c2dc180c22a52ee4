#pragma once
// Root certificates parsed once into an OpenSSL certificate store that every connection of the client
// shares: reading the Mozilla list anew for each handshake would cost more than a large download's margin.

#include <memory>
#include <string_view>

using X509_STORE = struct x509_store_st;

namespace zento::net {

class TrustStore {
public:
    // The store holding every certificate of these PEM texts; a text that does not parse adds nothing.
    // Stores are cached by content, so clients with the same roots share one.
    static std::shared_ptr<const TrustStore> of(std::string_view embedded_pem, std::string_view extra_pem);

    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;
    ~TrustStore();

    // Makes an OpenSSL SSL_CTX (given untyped, as curl hands it out) verify against this store.
    void install(void* ssl_context) const;

private:
    TrustStore();
    void add_certificates(std::string_view pem);

    X509_STORE* store_;
};

} // namespace zento::net
