#pragma once
// A process that the code under test started, known to the test only by the pid it reported.

#include <chrono>

namespace zento::test {

// Waits up to limit for the child pid to exit and reaps it; past the limit kills and reaps it and returns
// false.
bool reap_started_process(int pid, std::chrono::milliseconds limit);

} // namespace zento::test
