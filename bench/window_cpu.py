"""CPU time of the real updater window while its worker runs, under its own Xvfb (software OpenGL).

    python3 -m bench.window_cpu SCRIPTED_UPDATER [SECONDS = 10]    (from the repository root)

SCRIPTED_UPDATER is build/bin/zento_scripted_updater: its worker shows 40 % and waits, so the window stays in
its running state and asks for a frame at every refresh. Prints the updater's CPU use (all its threads) and
the X server's, in per cent of one core, against the target of 10 % for the updater.
"""

import os
import sys
import tempfile
import time

from harness.display import SCREEN_SIZE, start_xvfb
from harness.palette import CARD, CARD_MIDDLE, at, centred_origin
from harness.processes import Processes, cpu_seconds, wait_until

TARGET_PERCENT = 10.0
SETTLE_SECONDS = 2.0


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    updater = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) == 3 else 10.0
    processes = Processes()
    try:
        with tempfile.TemporaryDirectory() as workdir:
            screen = start_xvfb(processes)
            app = processes.start([updater, "finish", os.path.join(workdir, "release")], env=screen.env)
            middle = at(centred_origin(SCREEN_SIZE), *CARD_MIDDLE)
            wait_until(lambda: screen.grab().pixel(*middle) == CARD, "the window's card")
            time.sleep(SETTLE_SECONDS)
            start = time.monotonic()
            app_before, x_before = cpu_seconds(app.pid), cpu_seconds(screen.server.pid)
            time.sleep(seconds)
            elapsed = time.monotonic() - start
            app_percent = (cpu_seconds(app.pid) - app_before) / elapsed * 100
            x_percent = (cpu_seconds(screen.server.pid) - x_before) / elapsed * 100
            print(f"updater {app_percent:.1f} % of one core over {elapsed:.1f} s "
                  f"(target <= {TARGET_PERCENT:.0f} %), X server {x_percent:.1f} %")
            return 0 if app_percent <= TARGET_PERCENT else 1
    finally:
        processes.stop_all()


if __name__ == "__main__":
    sys.exit(main())
