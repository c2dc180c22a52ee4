/*
 * Keeps a separate pointer for each thread to the counts in use, set while a CountedCalls lives
 * there.
 */
#include "update/platform_calls.h"

namespace zento::test {

namespace {
thread_local CallCounts* active = nullptr;
}

CallCounts* detail::counting() {
    return active;
}

void detail::count_on(CallCounts* counts) {
    active = counts;
}

CountedCalls::CountedCalls() {
    detail::count_on(&counts_);
}

CountedCalls::~CountedCalls() {
    detail::count_on(nullptr);
}

} // namespace zento::test
