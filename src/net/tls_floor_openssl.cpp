// The transport's floor over OpenSSL: curl takes the oldest version and both suite lists as options.
#include "net/tls_floor.h"

namespace zento::net {

namespace {
// For TLS 1.2, in OpenSSL's names.
constexpr const char* TLS12_SUITES = "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                     "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                     "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
// Named too, so that no configuration of the system adds or drops one.
constexpr const char* TLS13_SUITES =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";
} // namespace

CURLcode set_tls_floor(CURL* easy) {
    CURLcode code = curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (code == CURLE_OK) {
        code = curl_easy_setopt(easy, CURLOPT_SSL_CIPHER_LIST, TLS12_SUITES);
    }
    if (code == CURLE_OK) {
        code = curl_easy_setopt(easy, CURLOPT_TLS13_CIPHERS, TLS13_SUITES);
    }
    return code;
}

// Nothing is left to set: the options above hold the whole floor.
void install_tls_floor(void*) {}

} // namespace zento::net
