// The minisign parsers on any bytes: a signature file's text, a public key, and what verification does with
// whatever parses.
#include "signature/minisign.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const auto key =
        zento::minisign::parse_public_key("RWQzFhpw6Bx4/v4KuFycawAlhs9kmdJUyVpTfK9EU8k7cf1nVOEqmTHm").value();
    if (auto signature = zento::minisign::parse_signature(text)) {
        (void)zento::minisign::trusted_comment_verifies(*signature, key);
        zento::minisign::MessageVerifier verifier(*signature, key);
        verifier.update({data, size});
        (void)verifier.verify({data, size});
        (void)zento::minisign::key_id_text(signature->key_id);
    }
    (void)zento::minisign::parse_public_keys(text);
    return 0;
}
