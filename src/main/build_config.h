#pragma once
// What this build of the updater talks to: the product's server, or a test build's loopback server.

#include "update/sequence.h"

namespace zento::build_config {

// The manifest URL and the extra trust anchors this executable was built with.
RunConfig run_config();

} // namespace zento::build_config
