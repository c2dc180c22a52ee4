/*
 * Runs sodium_init once, on the first call, and keeps its result, failure included.
 */
#include "common/sodium_ready.h"

#include <sodium.h>

namespace zento {

bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace zento
