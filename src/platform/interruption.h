#pragma once
// Ctrl+C noted instead of ending the process, so that a command can stop where it is and undo its work.

namespace zento::platform {

// While one lives: POSIX, SIGINT and SIGTERM only set a flag (SA_RESTART, so no call fails with EINTR);
// Windows, the console control handler takes Ctrl+C and Ctrl+Break the same way (closing the console, logging
// off and shutting down still end the process). Their earlier handling comes back at destruction. One at a
// time.
class Interruption {
public:
    Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;
    ~Interruption();
};

// Whether an interruption came since the Interruption alive was made; safe from any thread.
bool interrupted();

// The exit code a shell expects of a program that an interruption ended: 128 plus the signal's number on
// POSIX (130 for SIGINT), STATUS_CONTROL_C_EXIT on Windows.
int interrupted_exit_code();

} // namespace zento::platform
