#!/usr/bin/env python3
"""The real updater window under its own Xvfb: screenshots checked by pixels, input through XTEST.

    window_test.py CASE SCRIPTED_UPDATER ARTIFACT_DIR

Every process this test starts (Xvfb, the window manager, the updater) is stopped by its pid at the end,
also on failure. Screenshots are kept in ARTIFACT_DIR for a person to look at.
"""

import os
import select
import signal
import subprocess
import sys
import tempfile
import time

SCREEN_W, SCREEN_H = 1920, 1080
# Without a window manager there is no work area: the window is centred in 1920 x 1080.
ORIGIN = (761, 429)
CARD = (13, 13, 13)
TITLE = (0, 220, 100)
TRACK = (40, 40, 46)
FAILURE_TITLE = (255, 100, 100)
BUTTON = (160, 40, 40)
BUTTON_HOVERED = (200, 50, 50)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Processes:
    """Processes started by this test, stopped by pid in reverse order."""

    def __init__(self):
        self.started = []

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, **kwargs)
        self.started.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.started):
            if process.poll() is None:
                os.kill(process.pid, signal.SIGTERM)
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    os.kill(process.pid, signal.SIGKILL)
                    process.wait()


def start_xvfb(processes):
    """Xvfb on a free display number that it picks itself; returns the DISPLAY value."""
    read_end, write_end = os.pipe()
    processes.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24",
                     "-noreset", "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        check(remaining > 0, "Xvfb did not report its display number")
        ready, _, _ = select.select([read_end], [], [], remaining)
        if ready:
            chunk = os.read(read_end, 16)
            check(chunk, "Xvfb ended before reporting its display number")
            number += chunk
    os.close(read_end)
    return ":" + number.decode().strip()


class Screen:
    def __init__(self, display, artifacts):
        self.env = dict(os.environ, DISPLAY=display)
        self.artifacts = artifacts
        self.shots = 0

    def grab(self, name=None):
        """The whole screen, 8-bit RGB; also saved as PNG (the window and its surroundings) when named."""
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, check=True, capture_output=True,
                             timeout=20).stdout
        rgb = subprocess.run(["convert", "xwd:-", "-depth", "8", "rgb:-"], input=xwd, check=True,
                             capture_output=True, timeout=20).stdout
        if name:
            os.makedirs(self.artifacts, exist_ok=True)
            path = os.path.join(self.artifacts, name + ".png")
            subprocess.run(["convert", "xwd:-", "-crop", f"440x260+{ORIGIN[0] - 20}+{ORIGIN[1] - 20}", path],
                           input=xwd, check=True, timeout=20)
        return Image(rgb)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env, check=True, timeout=20)


class Image:
    def __init__(self, rgb):
        check(len(rgb) == SCREEN_W * SCREEN_H * 3, "unexpected screenshot size")
        self.width, self.height = SCREEN_W, SCREEN_H
        self.data = rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def count(self, colour, left, top, right, bottom):
        return sum(1 for y in range(top, bottom) for x in range(left, right) if self.pixel(x, y) == colour)


def wait_until(predicate, what, timeout=20.0):
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        check(time.monotonic() < deadline, "timed out waiting for " + what)
        time.sleep(0.1)


def at(origin, x, y):
    return origin[0] + x, origin[1] + y


def window_shown(screen, origin, name=None):
    """A screenshot once the card is painted at origin (its middle in the card colour)."""

    def shot():
        image = screen.grab()
        return image if image.pixel(*at(origin, 199, 112)) == CARD else None

    image = wait_until(shot, "the window's card")
    return screen.grab(name) if name else image


def check_status_screen(image, origin):
    check(image.pixel(*at(origin, 199, 112)) == CARD, "card colour in the middle")
    check(image.pixel(*at(origin, 1, 1)) != CARD, "the top-left corner is rounded off")
    check(image.count(TITLE, *at(origin, 100, 54), *at(origin, 300, 72)) >= 20, "green title pixels")
    check(image.pixel(*at(origin, 300, 125)) == TRACK, "track colour right of the fill")
    check(image.pixel(*at(origin, 120, 125)) == TITLE, "fill colour at 40 %")
    check(image.count(FAILURE_TITLE, *at(origin, 0, 0), *at(origin, 399, 222)) == 0, "no failure title")


def wait_exit(process, timeout=20):
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure("the updater did not exit")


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
    check(wait_exit(app) == 0, "exit code 0 once Finished arrives")


def case_fail(processes, screen, updater, workdir):
    app = start_updater(processes, screen, [updater, "fail"])

    def failure_shown():
        image = screen.grab()
        return image if image.count(FAILURE_TITLE, *at(ORIGIN, 100, 60), *at(ORIGIN, 300, 92)) >= 20 else None

    wait_until(failure_shown, "the failure title")
    image = screen.grab("failure_screen")
    check(image.pixel(*at(ORIGIN, 199, 112)) == CARD or image.count(CARD, *at(ORIGIN, 150, 100),
                                                                    *at(ORIGIN, 250, 130)) > 100, "card colour")
    # The button sits below the reason; find its top by its colour in the button's left part.
    button_rows = [y for y in range(100, 222) if image.pixel(*at(ORIGIN, 150, y)) == BUTTON]
    check(button_rows, "the \"Đóng\" button")
    # The reason wraps: light text (antialiased, so near its colour) on rows more than a line apart.
    reason_rows = [y for y in range(92, button_rows[0]) if any(
        min(image.pixel(*at(ORIGIN, x, y))) > 150 for x in range(24, 375))]
    check(reason_rows and reason_rows[-1] - reason_rows[0] > 16, "the long reason wraps onto a second line")
    middle = (button_rows[0] + button_rows[-1]) // 2
    check(image.count(TITLE, *at(ORIGIN, 0, 0), *at(ORIGIN, 399, 222)) == 0, "no status screen")
    check(image.count(TRACK, *at(ORIGIN, 0, 0), *at(ORIGIN, 399, 222)) == 0, "no progress bar")

    screen.xdotool("mousemove", *at(ORIGIN, 150, middle))
    wait_until(lambda: screen.grab().pixel(*at(ORIGIN, 150, middle)) == BUTTON_HOVERED, "the hovered button")
    screen.grab("failure_screen_hovered")
    check(app.poll() is None, "the failure screen stays open")
    screen.xdotool("click", "1")
    check(wait_exit(app) == 0, "exit code 0 after \"Đóng\"")


def drag(screen, start, offset):
    screen.xdotool("mousemove", *start)
    time.sleep(0.3)
    screen.xdotool("mousedown", "1")
    time.sleep(0.3)
    steps = 10
    for i in range(1, steps + 1):
        screen.xdotool("mousemove", start[0] + offset[0] * i // steps, start[1] + offset[1] * i // steps)
        time.sleep(0.05)
    time.sleep(0.3)
    screen.xdotool("mouseup", "1")


def case_drag(processes, screen, updater, workdir, origin):
    release = os.path.join(workdir, "release")
    app = start_updater(processes, screen, [updater, "finish", release])
    window_shown(screen, origin)
    offset = (100, 50)
    moved = (origin[0] + offset[0], origin[1] + offset[1])
    drag(screen, at(origin, 30, 190), offset)
    image = wait_until(lambda: (lambda i: i if i.pixel(*at(moved, 199, 112)) == CARD else None)(screen.grab()),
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
    check(wait_exit(app) == 0, "exit code 0 after the close cross")


def case_drag_without_window_manager(processes, screen, updater, workdir):
    case_drag(processes, screen, updater, workdir, ORIGIN)


def start_openbox(processes, screen):
    processes.start(["openbox"], env=screen.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def managed():
        result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=screen.env,
                                capture_output=True, text=True, timeout=20)
        return "window id" in result.stdout

    wait_until(managed, "openbox")


def case_drag_with_window_manager(processes, screen, updater, workdir):
    start_openbox(processes, screen)
    case_drag(processes, screen, updater, workdir, ORIGIN)


def case_expose(processes, screen, updater, workdir):
    """A window whose pixels the window system dropped (unmapped, then mapped again) is painted anew, though
    the status it shows has not changed."""
    app = start_updater(processes, screen, [updater, "finish", os.path.join(workdir, "release")])
    window_shown(screen, ORIGIN)
    window = subprocess.run(["xdotool", "search", "--name", "^Zento Updater$"], env=screen.env, check=True,
                            capture_output=True, text=True, timeout=20).stdout.split()[0]
    screen.xdotool("windowunmap", "--sync", window)
    wait_until(lambda: screen.grab().pixel(*at(ORIGIN, 199, 112)) != CARD, "the unmapped window to go")
    screen.xdotool("windowmap", "--sync", window)
    check_status_screen(window_shown(screen, ORIGIN, "exposed"), ORIGIN)
    check(app.poll() is None, "the window stays open while the worker runs")


def case_close_request(processes, screen, updater, workdir):
    """The window manager's close request (openbox: Alt+F4) ends the run with exit code 0, also on the
    failure screen."""
    start_openbox(processes, screen)
    app = start_updater(processes, screen, [updater, "fail"])
    wait_until(lambda: screen.grab().count(FAILURE_TITLE, *at(ORIGIN, 100, 60), *at(ORIGIN, 300, 92)) >= 20,
               "the failure screen")
    screen.xdotool("mousemove", *at(ORIGIN, 30, 190))
    screen.xdotool("click", "1")  # focus, on the card: nothing else happens there on the failure screen
    time.sleep(0.3)
    check(app.poll() is None, "a click on the failure screen's card does nothing")
    screen.xdotool("key", "alt+F4")
    check(wait_exit(app) == 0, "exit code 0 after the close request")


def case_no_display(processes, screen, updater, workdir):
    env = updater_env(dict(os.environ, DISPLAY=":" + str(65000 + os.getpid() % 500)))
    result = subprocess.run([updater, "fail"], env=env, capture_output=True, text=True, timeout=60)
    check(result.returncode == 1, f"exit code 1 without a display, got {result.returncode}")
    check(result.stderr.startswith("Error: ") and result.stderr.endswith("\n"),
          "\"Error: ...\" on standard error: " + repr(result.stderr))


CASES = {name[len("case_"):]: function for name, function in globals().items() if name.startswith("case_")}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in CASES:
        sys.exit("usage: window_test.py {" + ",".join(CASES) + "} SCRIPTED_UPDATER ARTIFACT_DIR")
    name, updater, artifacts = sys.argv[1:]
    processes = Processes()
    try:
        with tempfile.TemporaryDirectory() as workdir:
            screen = None
            if name != "no_display":
                screen = Screen(start_xvfb(processes), os.path.join(artifacts, name))
            CASES[name](processes, screen, updater, workdir)
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1
    finally:
        processes.stop_all()
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
