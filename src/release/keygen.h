#pragma once
// zento-release keygen --out DIR [--unencrypted] [--password-file FILE | --password-env NAME]: a new key
// pair, DIR/release.key and DIR/release.pub.

#include <span>
#include <string>

namespace zento::release {

int keygen(std::span<const std::string> arguments);

} // namespace zento::release
