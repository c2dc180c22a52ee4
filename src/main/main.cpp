// Zento Updater: one update run in a small borderless window.
#include "main/build_config.h"
#include "update/failure_text.h"
#include "window/backend/window_shell.h"

#include <cstdio>
#include <cstdlib>

int main() {
    const int code =
        zento::backend::run_updater_window(zento::worded_update(zento::build_config::run_config()));
    // The worker may still be inside a step: end the process at once, without running the libraries'
    // exit-time clean-up beneath it.
    std::fflush(nullptr);
    std::_Exit(code);
}
