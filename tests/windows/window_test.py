"""The Windows updater's real window under Wine and Xvfb: a test build whose manifest URL points at a
closed loopback port shows the failure screen, with its Vietnamese texts, centred in the work area.

    python3 -m tests.windows.window_test WINE UPDATER_EXE ARTIFACTS_DIR

Needs DISPLAY (scripts/test-windows starts one Xvfb of 1920 x 1080); exits 77 (skipped) without it.
"""

import os
import subprocess
import sys

from tests.support.display import SCREEN_SIZE, Display
from tests.support.palette import BUTTON, CARD, FAILURE_TITLE, WINDOW_SIZE, centred_origin
from tests.support.processes import Processes, poll_until

LIMIT = 60


def failure_screen_shown(image):
    return len(image.positions(BUTTON)) > 1000 and len(image.positions(FAILURE_TITLE)) > 20


def main(wine, updater, artifacts):
    if not os.environ.get("DISPLAY"):
        print("no DISPLAY")
        return 77
    os.makedirs(artifacts, exist_ok=True)
    screen = Display(os.environ["DISPLAY"])
    # The last screenshot is kept for a person to look at, also when it shows no failure screen.
    last = []

    def failure_shown():
        last[:] = [screen.grab()]
        return failure_screen_shown(last[0])

    processes = Processes()
    try:
        processes.start([wine, updater], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        poll_until(failure_shown, LIMIT, pause=0.5)
    finally:
        processes.stop_all()  # the failure screen stays until it is closed
    image = last[0]
    image.save_png(os.path.join(artifacts, "failure_screen.png"))
    if not failure_screen_shown(image):
        print("the failure screen did not appear; see", artifacts)
        return 1
    card = image.positions(CARD)
    xs = [x for x, _ in card]
    ys = [y for _, y in card]
    # The work area is the whole screen here (no taskbar).
    left, top = centred_origin(SCREEN_SIZE)
    box = (min(xs), min(ys), max(xs) + 1, max(ys) + 1)
    expected = (left, top, left + WINDOW_SIZE[0], top + WINDOW_SIZE[1])
    if any(abs(a - b) > 1 for a, b in zip(box, expected)):
        print(f"the card covers {box}, not {expected}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
