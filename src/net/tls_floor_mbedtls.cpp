// The transport's floor over mbedTLS 2.28 (the Windows build's curl). curl takes the oldest version as an
// option, but ignores a suite list for mbedTLS and offers every suite the library was built with (TLS 1.0
// and 1.1 among the versions when left alone): the suites are set in the configuration curl hands out. This
// mbedTLS has no TLS 1.3 for curl, so TLS 1.2 is also the newest version.
#include "net/tls_floor.h"

#include <mbedtls/ssl.h>
#include <mbedtls/ssl_ciphersuites.h>

namespace zento::net {

namespace {
// mbedTLS keeps the pointer: the list outlives every configuration. Ends with 0.
constexpr int TLS12_SUITES[] = {
    MBEDTLS_TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256,
    MBEDTLS_TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256,
    MBEDTLS_TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384,
    MBEDTLS_TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384,
    MBEDTLS_TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256,
    MBEDTLS_TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256,
    0,
};
} // namespace

CURLcode set_tls_floor(CURL* easy) {
    return curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
}

void install_tls_floor(void* ssl_context) {
    mbedtls_ssl_conf_ciphersuites(static_cast<mbedtls_ssl_config*>(ssl_context), TLS12_SUITES);
}

} // namespace zento::net
