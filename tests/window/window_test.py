"""The real updater window under its own Xvfb: screenshots checked by pixels, input through XTEST.

    python3 -m tests.window.window_test CASE --updater SCRIPTED_UPDATER --artifacts ARTIFACT_DIR

Every process this test starts (Xvfb, the window manager, the updater) is stopped by its pid at the end,
also on failure. Screenshots are kept in ARTIFACT_DIR for a person to look at.
"""

import os
import subprocess
import sys
import time

from harness.cases import cases_of, main_of
from harness.display import SCREEN_SIZE, start_xvfb
from harness.palette import (BAR_ROW, BUTTON, BUTTON_HOVERED, CARD, CARD_MIDDLE, FAILURE_TITLE, TITLE,
                                   TITLE_AREA, TITLE_PIXELS, TRACK, WINDOW_AREA, WINDOW_SIZE, WINDOW_TITLE, at,
                                   centred_origin, in_area, ink_height, is_failure_screen, window_size)
from harness.processes import check, wait_exit, wait_until

# Without a window manager there is no work area: the window is centred in the whole screen.
ORIGIN = centred_origin(SCREEN_SIZE)
# The saved screenshots: the window and 20 pixels around it.
SHOT_MARGIN = 20
EXIT_WAIT = 20


class Screen:
    """The case's display and its folder of named screenshots."""

    def __init__(self, display, artifacts):
        self.display = display
        self.env = display.env
        self.artifacts = artifacts

    def grab(self, name=None):
        """The whole screen; also saved as PNG (the window and its surroundings) when named."""
        image = self.display.grab()
        if name:
            os.makedirs(self.artifacts, exist_ok=True)
            area = (ORIGIN[0] - SHOT_MARGIN, ORIGIN[1] - SHOT_MARGIN)
            size = (WINDOW_SIZE[0] + 2 * SHOT_MARGIN, WINDOW_SIZE[1] + 2 * SHOT_MARGIN)
            image.crop(area, size).save_png(os.path.join(self.artifacts, name + ".png"))
        return image

    def xdotool(self, *args):
        self.display.xdotool(*args)


def window_shown(screen, origin, name=None):
    """A screenshot once the card is painted at origin (its middle in the card colour)."""

    def shot():
        image = screen.grab()
        return image if image.pixel(*at(origin, *CARD_MIDDLE)) == CARD else None

    image = wait_until(shot, "the window's card")
    return screen.grab(name) if name else image


def check_status_screen(image, origin):
    check(image.pixel(*at(origin, *CARD_MIDDLE)) == CARD, "card colour in the middle")
    check(image.pixel(*at(origin, 1, 1)) != CARD, "the top-left corner is rounded off")
    check(image.count(TITLE, *in_area(origin, TITLE_AREA)) >= TITLE_PIXELS, "green title pixels")
    check(image.pixel(*at(origin, 300, BAR_ROW)) == TRACK, "track colour right of the fill")
    check(image.pixel(*at(origin, 120, BAR_ROW)) == TITLE, "fill colour at 40 %")
    check(image.count(FAILURE_TITLE, *in_area(origin, WINDOW_AREA)) == 0, "no failure title")


def updater_env(env):
    """In a sanitizer build the OpenGL driver's own leaks (Mesa, unloaded before exit) would fail the run;
    leaks of ours are caught by the headless tests."""
    options = [o for o in env.get("ASAN_OPTIONS", "").split(":") if o]
    return dict(env, ASAN_OPTIONS=":".join(options + ["detect_leaks=0"]))


def start_updater(processes, screen, args):
    return processes.start(args, env=updater_env(screen.env), stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def case_finish(processes, screen, updater, workdir):
    release = os.path.join(workdir, "release")
    app = start_updater(processes, screen, [updater, "finish", release])
    check_status_screen(window_shown(screen, ORIGIN, "status_screen"), ORIGIN)
    check(app.poll() is None, "the window stays open while the worker runs")
    open(release, "w").close()
    check(wait_exit(app, EXIT_WAIT) == 0, "exit code 0 once Finished arrives")


def case_fail(processes, screen, updater, workdir):
    app = start_updater(processes, screen, [updater, "fail"])

    wait_until(lambda: is_failure_screen(screen.grab(), ORIGIN), "the failure title")
    image = screen.grab("failure_screen")
    check(image.pixel(*at(ORIGIN, *CARD_MIDDLE)) == CARD or image.count(CARD, *at(ORIGIN, 150, 100),
                                                                    *at(ORIGIN, 250, 130)) > 100, "card colour")
    # The button sits below the reason; find its top by its colour in the button's left part.
    button_rows = [y for y in range(100, 222) if image.pixel(*at(ORIGIN, 150, y)) == BUTTON]
    check(button_rows, "the \"Đóng\" button")
    # The reason wraps: light text (antialiased, so near its colour) on rows more than a line apart.
    reason_rows = [y for y in range(92, button_rows[0]) if any(
        min(image.pixel(*at(ORIGIN, x, y))) > 150 for x in range(24, 375))]
    check(reason_rows and reason_rows[-1] - reason_rows[0] > 16, "the long reason wraps onto a second line")
    middle = (button_rows[0] + button_rows[-1]) // 2
    check(image.count(TITLE, *in_area(ORIGIN, WINDOW_AREA)) == 0, "no status screen")
    check(image.count(TRACK, *in_area(ORIGIN, WINDOW_AREA)) == 0, "no progress bar")

    screen.xdotool("mousemove", *at(ORIGIN, 150, middle))
    wait_until(lambda: screen.grab().pixel(*at(ORIGIN, 150, middle)) == BUTTON_HOVERED, "the hovered button")
    screen.grab("failure_screen_hovered")
    check(app.poll() is None, "the failure screen stays open")
    screen.xdotool("click", "1")
    check(wait_exit(app, EXIT_WAIT) == 0, "exit code 0 after \"Đóng\"")


def long_reason():
    """About 5,000 characters, as a long URL gives."""
    parts = ["Không tải được https://127.0.0.1:9/"]
    i = 0
    while sum(map(len, parts)) < 5000:
        parts.append(f"thư-mục-{i}" + (" " if i % 7 == 0 else "/"))
        i += 1
    return "".join(parts)


def clipboard(screen):
    result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=screen.env, capture_output=True,
                            timeout=10)
    return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else None


def case_fail_long(processes, screen, updater, workdir):
    """A reason of 5,000 characters: the failure screen keeps "Đóng" inside the window, Ctrl+C copies the
    whole reason, the button closes."""
    screen.display.start_window_manager(processes)  # gives the window the keyboard focus on a click
    reason = long_reason()
    reason_file = os.path.join(workdir, "reason.txt")
    with open(reason_file, "w", encoding="utf-8") as out:
        out.write(reason)
    app = start_updater(processes, screen, [updater, "fail_with", reason_file])
    wait_until(lambda: is_failure_screen(screen.grab(), ORIGIN), "the failure title")
    image = screen.grab("failure_screen_long")
    button = [(x, y) for x in range(WINDOW_SIZE[0]) for y in range(WINDOW_SIZE[1])
              if image.pixel(*at(ORIGIN, x, y)) == BUTTON]
    check(len(button) > 100 * 28, "the \"Đóng\" button in the window")
    xs, ys = [x for x, _ in button], [y for _, y in button]
    check(max(xs) - min(xs) + 1 >= 118 and max(ys) - min(ys) + 1 >= 30, "the whole button is drawn")
    check(max(ys) < 222 - 24 + 1, f"the button ends above the margin, at row {max(ys)}")
    # The button's text is white on the button.
    light = [1 for x in range(min(xs), max(xs)) for y in range(min(ys), max(ys))
             if min(image.pixel(*at(ORIGIN, x, y))) > 200]
    check(len(light) > 10, "\"Đóng\" on the button")

    screen.xdotool("mousemove", *at(ORIGIN, 30, 60))
    screen.xdotool("click", "1")  # focus
    # Held as a person holds keys: Dear ImGui 1.86 sees a key's state once per frame, so a press and release
    # that arrive together are not seen.
    screen.xdotool("keydown", "ctrl", "keydown", "c", "sleep", "0.1", "keyup", "c", "keyup", "ctrl")
    wait_until(lambda: clipboard(screen) == reason, "the whole reason on the clipboard")

    screen.xdotool("mousemove", *at(ORIGIN, (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2))
    time.sleep(0.3)
    screen.xdotool("click", "1")
    check(wait_exit(app, EXIT_WAIT) == 0, "exit code 0 after \"Đóng\"")


def status_screen_at(processes, screen, updater, workdir, scale, name):
    """The status screen at a display scale, its window checked and closed; the title's ink height."""
    release = os.path.join(workdir, f"release-{name}")
    origin = centred_origin(SCREEN_SIZE, scale)
    app = start_updater(processes, screen, [updater, "finish", release])

    def point(x, y):
        return at(origin, round(x * scale), round(y * scale))

    wait_until(lambda: screen.grab().pixel(*point(*CARD_MIDDLE)) == CARD, f"the card at {origin}")
    image = screen.grab()
    image.crop(origin, window_size(scale)).save_png(os.path.join(screen.artifacts, name + ".png"))
    window = screen.display.find_window(app, WINDOW_TITLE)
    geometry = dict(line.split("=") for line in screen.display.run(
        "xdotool", "getwindowgeometry", "--shell", window).split())
    size = (int(geometry["WIDTH"]), int(geometry["HEIGHT"]))
    check(size == window_size(scale), f"window of {size} pixels at scale {scale}, not {window_size(scale)}")
    card = image.positions(CARD)
    box = (min(x for x, _ in card), min(y for _, y in card), max(x for x, _ in card) + 1,
           max(y for _, y in card) + 1)
    expected = (*origin, origin[0] + size[0], origin[1] + size[1])
    check(all(abs(a - b) <= 1 for a, b in zip(box, expected)), f"the card covers {box}, not {expected}")
    check(image.pixel(*at(origin, 1, 1)) != CARD, "the top-left corner is rounded off")
    check(image.pixel(*point(300, BAR_ROW)) == TRACK, "track colour right of the fill")
    check(image.pixel(*point(120, BAR_ROW)) == TITLE, "fill colour at 40 %")
    check(image.pixel(*point(322, BAR_ROW)) == CARD, "the track ends at 320 points")
    title_area = tuple(round(v * scale) for v in TITLE_AREA)
    check(image.count(TITLE, *in_area(origin, title_area)) >= TITLE_PIXELS * scale * scale, "green title pixels")
    open(release, "w").close()
    check(wait_exit(app, EXIT_WAIT) == 0, "exit code 0 once Finished arrives")
    return ink_height(image, TITLE, in_area(origin, title_area))


def case_scale_192(processes, screen, updater, workdir):
    """At Xft.dpi 192 (content scale 2) the window is 798 x 444 pixels, centred, drawn at twice the size with
    fonts rasterised at twice the size."""
    os.makedirs(screen.artifacts, exist_ok=True)
    plain = status_screen_at(processes, screen, updater, workdir, 1.0, "scale_1")
    subprocess.run(["xrdb", "-merge"], input="Xft.dpi: 192\n", text=True, env=screen.env, check=True, timeout=20)
    doubled = status_screen_at(processes, screen, updater, workdir, 2.0, "scale_2")
    check(1.8 <= doubled / plain <= 2.2, f"the title's ink is {doubled} rows high at scale 2, {plain} at 1")


def drag_from(origin, processes, screen, updater, workdir):
    release = os.path.join(workdir, "release")
    app = start_updater(processes, screen, [updater, "finish", release])
    window_shown(screen, origin)
    offset = (100, 50)
    moved = (origin[0] + offset[0], origin[1] + offset[1])
    screen.display.drag(at(origin, 30, 190), offset)
    image = wait_until(lambda: (lambda i: i if i.pixel(*at(moved, *CARD_MIDDLE)) == CARD else None)(screen.grab()),
                       "the window at its new place")
    screen.grab("dragged")
    check_status_screen(image, moved)
    # The button is up again: moving the pointer without it leaves the window where it is.
    screen.xdotool("mousemove", 200, 200)
    time.sleep(0.5)
    check_status_screen(screen.grab(), moved)
    # A press on the close cross closes the window and never moves it.
    screen.xdotool("mousemove", *at(moved, 365, 32))
    time.sleep(0.3)
    screen.xdotool("click", "1")
    check(wait_exit(app, EXIT_WAIT) == 0, "exit code 0 after the close cross")


def case_drag_without_window_manager(processes, screen, updater, workdir):
    drag_from(ORIGIN, processes, screen, updater, workdir)


def case_drag_with_window_manager(processes, screen, updater, workdir):
    screen.display.start_window_manager(processes)
    drag_from(ORIGIN, processes, screen, updater, workdir)


def case_expose(processes, screen, updater, workdir):
    """A window whose pixels the window system dropped (unmapped, then mapped again) is painted anew, though
    the status it shows has not changed."""
    app = start_updater(processes, screen, [updater, "finish", os.path.join(workdir, "release")])
    window_shown(screen, ORIGIN)
    window = screen.display.find_window(app, WINDOW_TITLE)
    screen.xdotool("windowunmap", "--sync", window)
    wait_until(lambda: screen.grab().pixel(*at(ORIGIN, *CARD_MIDDLE)) != CARD, "the unmapped window to go")
    screen.xdotool("windowmap", "--sync", window)
    check_status_screen(window_shown(screen, ORIGIN, "exposed"), ORIGIN)
    check(app.poll() is None, "the window stays open while the worker runs")


def case_close_request(processes, screen, updater, workdir):
    """The window manager's close request (openbox: Alt+F4) ends the run with exit code 0, also on the
    failure screen."""
    screen.display.start_window_manager(processes)
    app = start_updater(processes, screen, [updater, "fail"])
    wait_until(lambda: is_failure_screen(screen.grab(), ORIGIN), "the failure screen")
    screen.xdotool("mousemove", *at(ORIGIN, 30, 190))
    screen.xdotool("click", "1")  # focus, on the card: nothing else happens there on the failure screen
    time.sleep(0.3)
    check(app.poll() is None, "a click on the failure screen's card does nothing")
    screen.xdotool("key", "alt+F4")
    check(wait_exit(app, EXIT_WAIT) == 0, "exit code 0 after the close request")


def press_keys(screen, app, *keys):
    """Each key held for 0.1 s (Dear ImGui 1.86 misses a press and release within one frame) in the window,
    given the keyboard focus without a window manager."""
    screen.xdotool("windowfocus", "--sync", screen.display.find_window(app, WINDOW_TITLE))
    for key in keys:
        screen.xdotool("keydown", key, "sleep", "0.1", "keyup", key, "sleep", "0.1")


def case_keys_of_the_failure_screen(processes, screen, updater, workdir):
    """Keys other than Enter, Space and Escape leave the failure screen; Enter presses "Đóng": exit code 0."""
    app = start_updater(processes, screen, [updater, "fail"])
    wait_until(lambda: is_failure_screen(screen.grab(), ORIGIN), "the failure screen")
    press_keys(screen, app, "a", "Tab", "Down", "ctrl+Return")
    time.sleep(1)
    check(app.poll() is None, "a key other than Enter, Space and Escape closed the failure screen")
    press_keys(screen, app, "Return")
    check(wait_exit(app, EXIT_WAIT) == 0, "exit code 0 after Enter")


def case_no_key_closes_the_status_screen(processes, screen, updater, workdir):
    release = os.path.join(workdir, "release")
    app = start_updater(processes, screen, [updater, "finish", release])
    window_shown(screen, ORIGIN)
    press_keys(screen, app, "Return", "space", "Escape", "Down", "space", "Tab", "Return", "a")
    time.sleep(1)
    check(app.poll() is None, "a key closed the status screen")
    open(release, "w").close()
    check(wait_exit(app, EXIT_WAIT) == 0, "exit code 0 once Finished arrives")


def case_no_display(processes, screen, updater, workdir):
    env = updater_env(dict(os.environ, DISPLAY=":" + str(65000 + os.getpid() % 500)))
    result = subprocess.run([updater, "fail"], env=env, capture_output=True, text=True, timeout=60)
    check(result.returncode == 1, f"exit code 1 without a display, got {result.returncode}")
    check(result.stderr.startswith("Error: ") and result.stderr.endswith("\n"),
          "\"Error: ...\" on standard error: " + repr(result.stderr))


CASES = cases_of(globals())


def case_arguments(name, options, processes, workdir):
    """A case's (processes, its screen, the scripted updater, its folder); no screen for the case without one."""
    screen = None if name == "no_display" else Screen(start_xvfb(processes), os.path.join(options.artifacts, name))
    return processes, screen, options.updater, workdir


def main():
    return main_of(CASES, "zento-window-", ("--updater", "--artifacts"), arguments=case_arguments)

if __name__ == "__main__":
    sys.exit(main())
