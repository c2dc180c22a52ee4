// Zento Updater: one update run in a small borderless window.
#include "main/build_config.h"
#include "main/status.h"
#include "main/window_shell.h"
#include "update/sequence.h"

int main() {
    return zento::run_updater_window(
        [config = zento::build_config::run_config()](const zento::StatusSender& sender) {
            return zento::run_update(sender, config);
        });
}
