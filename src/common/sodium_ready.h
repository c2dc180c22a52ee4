#pragma once
// libsodium started once for every user of it here.

namespace zento {

// libsodium's functions are safe to call once this has succeeded; it may be called any number of times.
bool sodium_ready();

} // namespace zento
