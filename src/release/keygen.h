#pragma once
// zento-release keygen --out DIR [--unencrypted] [--password-file FILE | --password-env NAME]: a new key
// pair, DIR/release.key and DIR/release.pub.

#include "common/options.h"

#include <span>
#include <string>

namespace zento::release {

extern const options::Command KEYGEN_COMMAND;

int keygen(std::span<const std::string> arguments);

} // namespace zento::release
