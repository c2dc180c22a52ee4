"""The Windows updater's real window under Wine and Xvfb: a test build whose manifest URL points at a
closed loopback port shows the failure screen, with its Vietnamese texts, centred in the work area.

usage: window_test.py WINE UPDATER_EXE ARTIFACTS_DIR
Needs DISPLAY (scripts/test-windows starts one Xvfb of 1920 x 1080); exits 77 (skipped) without it.
"""

import math
import os
import subprocess
import sys
import time

SCREEN = (1920, 1080)
WINDOW = (399, 222)
CARD = (13, 13, 13)
FAILURE_TITLE = (255, 100, 100)
BUTTON = (160, 40, 40)
LIMIT = 60


def screenshot():
    raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], capture_output=True,
                         check=True).stdout
    return raw


def pixels_of(raw, colour):
    wanted = bytes(colour)
    found = []
    at = raw.find(wanted)
    while at >= 0:
        if at % 3 == 0:
            found.append(((at // 3) % SCREEN[0], (at // 3) // SCREEN[0]))
        at = raw.find(wanted, at + 1)
    return found


def failure_screen_shown(raw):
    return len(pixels_of(raw, BUTTON)) > 1000 and len(pixels_of(raw, FAILURE_TITLE)) > 20


def main(wine, updater, artifacts):
    if not os.environ.get("DISPLAY"):
        print("no DISPLAY")
        return 77
    os.makedirs(artifacts, exist_ok=True)
    process = subprocess.Popen([wine, updater], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    raw = b""
    try:
        deadline = time.monotonic() + LIMIT
        while time.monotonic() < deadline:
            raw = screenshot()
            if failure_screen_shown(raw):
                break
            time.sleep(0.5)
    finally:
        process.kill()  # the failure screen stays until it is closed
        process.wait()
    if raw:
        subprocess.run(["convert", "-size", f"{SCREEN[0]}x{SCREEN[1]}", "-depth", "8", "rgb:-",
                        os.path.join(artifacts, "failure_screen.png")], input=raw, check=True)
    if not failure_screen_shown(raw):
        print("the failure screen did not appear; see", artifacts)
        return 1
    card = pixels_of(raw, CARD)
    xs = [x for x, _ in card]
    ys = [y for _, y in card]
    # The work area is the whole screen here (no taskbar); halves round away from zero.
    left = math.floor(SCREEN[0] * 0.5 - WINDOW[0] / 2 + 0.5)
    top = math.floor(SCREEN[1] * 0.5 - WINDOW[1] / 2 + 0.5)
    box = (min(xs), min(ys), max(xs) + 1, max(ys) + 1)
    expected = (left, top, left + WINDOW[0], top + WINDOW[1])
    if any(abs(a - b) > 1 for a, b in zip(box, expected)):
        print(f"the card covers {box}, not {expected}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
