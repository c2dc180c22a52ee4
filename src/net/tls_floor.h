#pragma once
// The oldest transport the client accepts, set by the client itself rather than left to how the TLS library
// was built or to the system's configuration: TLS 1.2 or newer, and in TLS 1.2 only the forward-secret AEAD
// suites (ECDHE with AES-GCM or ChaCha20-Poly1305) of Mozilla's "intermediate" server configuration; every
// TLS 1.3 suite is both. A server below the floor fails the handshake, a connection failure that carries the
// TLS library's reason.

#include <curl/curl.h>

namespace zento::net {

// Sets the floor through those of curl's options that curl takes for its TLS library.
CURLcode set_tls_floor(CURL* easy);

// Sets the rest of the floor in a TLS configuration as curl hands it out after its own set-up (OpenSSL's
// SSL_CTX, mbedTLS's mbedtls_ssl_config).
void install_tls_floor(void* ssl_context);

} // namespace zento::net
