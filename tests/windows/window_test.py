"""The Windows updater's real window under Wine and Xvfb: a test build whose manifest URL points at a
closed loopback port shows the failure screen, with its Vietnamese texts, centred in the work area, at the
display scales 100, 125, 150 and 200 % (LogPixels 96, 120, 144, 192, which Wine reports as the monitor's
content scale).

    python3 -m tests.windows.window_test WINE UPDATER_EXE ARTIFACTS_DIR

Needs DISPLAY (scripts/test-windows starts one Xvfb of 1920 x 1080); exits 77 (skipped) without it. The
scales are set one after the other in the Wine prefix's registry, and 96 is set again at the end, so the
test runs alone (CTest RUN_SERIAL).
"""

import os
import subprocess
import sys

from harness.cases import SKIPPED, without_display
from harness.display import SCREEN_SIZE, Display
from harness.palette import (BUTTON, CARD, FAILURE_TITLE, FAILURE_TITLE_AREA, centred_origin, in_area,
                                   ink_height, window_size)
from harness.processes import Failure, Processes, check, poll_until, report

LIMIT = 60
DEFAULT_DPI = 96
# LogPixels, and the window's size in pixels that it gives.
SCALES = [(96, (399, 222)), (120, (499, 278)), (144, (599, 333)), (192, (798, 444))]


def set_log_pixels(wine, dpi):
    subprocess.run([wine, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                    "/d", str(dpi), "/f"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                   timeout=LIMIT)


def failure_screen_shown(image, scale):
    return len(image.positions(BUTTON)) > 1000 * scale * scale and len(image.positions(FAILURE_TITLE)) > 20


def bounds(points):
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def shown_at(wine, updater, screen, scale):
    """The screen once the failure screen is up at that scale (the last screenshot when it never is)."""
    last = []

    def failure_shown():
        last[:] = [screen.grab()]
        return failure_screen_shown(last[0], scale)

    processes = Processes()
    try:
        processes.start([wine, updater], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        poll_until(failure_shown, LIMIT, pause=0.5)
    finally:
        processes.stop_all()  # the failure screen stays until it is closed
    return last[0]


def check_scale(wine, updater, screen, artifacts, dpi, size):
    """The failure screen at one scale: its window's box, centred; its title's ink height."""
    scale = dpi / DEFAULT_DPI
    set_log_pixels(wine, dpi)
    image = shown_at(wine, updater, screen, scale)
    image.save_png(os.path.join(artifacts, f"failure_screen_{dpi}.png"))
    check(failure_screen_shown(image, scale), f"the failure screen did not appear at {dpi} dpi; see {artifacts}")
    check(window_size(scale) == size, "the expected size follows the rounding rule")
    # The work area is the whole screen here (no taskbar).
    left, top = centred_origin(SCREEN_SIZE, scale)
    box = bounds(image.positions(CARD))
    expected = (left, top, left + size[0], top + size[1])
    check(all(abs(a - b) <= 1 for a, b in zip(box, expected)), f"at {dpi} dpi the card covers {box}, not {expected}")
    # Nothing clipped: the whole button, at its scaled size, inside the card's margin.
    button = bounds(image.positions(BUTTON))
    width, height = button[2] - button[0], button[3] - button[1]
    check(abs(width - 120 * scale) <= 2 and abs(height - 32 * scale) <= 2,
          f"at {dpi} dpi the button is {width} x {height}")
    margin = 24 * scale - 1
    check(button[0] >= left + margin and button[2] <= left + size[0] - margin and button[3] <= top + size[1] - margin,
          f"at {dpi} dpi the button {button} reaches into the card's margin")
    area = tuple(round(v * scale) for v in FAILURE_TITLE_AREA)
    return ink_height(image, FAILURE_TITLE, in_area((left, top), area))


def main(wine, updater, artifacts):
    if without_display():
        return SKIPPED
    os.makedirs(artifacts, exist_ok=True)
    screen = Display(os.environ["DISPLAY"])
    failures = []
    heights = {}
    try:
        for dpi, size in SCALES:
            try:
                heights[dpi] = check_scale(wine, updater, screen, artifacts, dpi, size)
            except Failure as failure:
                failures.append(str(failure))
    finally:
        set_log_pixels(wine, DEFAULT_DPI)
    plain = heights.get(DEFAULT_DPI)
    for dpi, height in heights.items():
        ratio = height / plain if plain else 0
        if abs(ratio - dpi / DEFAULT_DPI) > 0.15 * dpi / DEFAULT_DPI:
            failures.append(f"the title's ink is {height} rows high at {dpi} dpi, {plain} at {DEFAULT_DPI}")
    print("title ink heights by dpi:", heights)
    return report(failures)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
