// Zento Updater: one update run in a small borderless window.
#include "common/status_channel.h"
#include "main/build_config.h"
#include "update/sequence.h"
#include "window/backend/window_shell.h"

#include <cstdio>
#include <cstdlib>

int main() {
    const int code = zento::backend::run_updater_window(
        [config = zento::build_config::run_config()](const zento::StatusSender& sender) {
            return zento::run_update(sender, config);
        });
    // The worker may still be inside a step: end the process at once, without running the libraries'
    // exit-time clean-up beneath it.
    std::fflush(nullptr);
    std::_Exit(code);
}
