"""The scripted updater's real window under Wine and Xvfb, as the shell and the keyboard see it: the taskbar
button's calls (recorded where they would go to ITaskbarList3, once the shell's "TaskbarButtonCreated" has
arrived) for an update that finishes and for one that fails, and the keys of both screens.

    python3 -m tests.windows.window_shell_test CASE --wine WINE --updater SCRIPTED_UPDATER --helper BUTTON_CREATED_HELPER

Wine's desktop makes no taskbar button, so the helper posts the shell's message to the window as Explorer
would. Needs DISPLAY (scripts/test-windows starts one Xvfb); exits 77 (skipped) without it.
"""

import os
import subprocess
import sys
import time

from harness.cases import cases_of, main_of, require_display
from harness.display import Display, XClient
from harness.palette import WINDOW_TITLE, is_failure_screen, is_status_screen
from harness.processes import Failure, check, poll_until, wait_exit, wait_until

LIMIT = 60
# Long enough for several frames of the window: a key it took would have closed it by then.
KEY_SETTLE = 1.5


class Run:
    """One run of the scripted updater in a mode, its taskbar record in the case's folder."""

    def __init__(self, processes, work, wine, updater, helper, mode):
        self.wine, self.helper = wine, helper
        self.display = Display(os.environ["DISPLAY"])
        self.record = os.path.join(work, "taskbar.txt")
        self.release = os.path.join(work, "release")
        arguments = {"finish": ["finish", self.release], "fail": ["fail"]}[mode]
        self.process = processes.start([wine, updater, "--taskbar", self.record, *arguments],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = self.display.find_window(self.process, WINDOW_TITLE, LIMIT)

    def wait_for_screen(self, shown, what):
        def screen_shown():
            with XClient(self.display.name) as x:
                image = x.window_image(WINDOW_TITLE)
            return image is not None and shown(image)

        wait_until(screen_shown, what, LIMIT)

    def button_created(self):
        """The shell's message, posted once the helper finds the window."""
        posted = poll_until(lambda: subprocess.run([self.wine, self.helper], stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL, timeout=LIMIT).returncode == 0,
                            LIMIT, pause=0.5)
        check(posted, "the helper found no window to post the shell's message to")

    def calls(self):
        try:
            with open(self.record, encoding="ascii") as text:
                return text.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_for_calls(self, expected):
        if not poll_until(lambda: self.calls() == expected, LIMIT):
            raise Failure(f"the taskbar button received {self.calls()}, not {expected}")

    def press(self, *keys):
        """Each key held for 0.1 s (Dear ImGui 1.86 misses a press and release within one frame) in the
        window, given the keyboard focus."""
        self.display.xdotool("windowfocus", "--sync", self.window)
        for key in keys:
            self.display.xdotool("keydown", key, "sleep", "0.1", "keyup", key, "sleep", "0.1")

    def still_running(self, after_what):
        time.sleep(KEY_SETTLE)
        check(self.process.poll() is None, f"the window closed (exit {self.process.returncode}) {after_what}")


def case_taskbar_follows_an_update_that_finishes(processes, work, wine, updater, helper):
    run = Run(processes, work, wine, updater, helper, "finish")
    run.wait_for_screen(is_status_screen, "the status screen")
    check(run.calls() == [], f"calls before the shell made the button: {run.calls()}")
    run.button_created()
    run.wait_for_calls(["state normal", "value 40"])
    open(run.release, "w").close()
    code = wait_exit(run.process, LIMIT)
    check(code == 0, f"the updater exited with {code}")
    check(run.calls() == ["state normal", "value 40", "state none"], f"the button then got {run.calls()}")


def case_taskbar_shows_the_failure_at_the_bars_percent(processes, work, wine, updater, helper):
    run = Run(processes, work, wine, updater, helper, "fail")
    run.wait_for_screen(is_failure_screen, "the failure screen")
    run.button_created()
    run.wait_for_calls(["state error", "value 40"])
    # The shell made the button again (Explorer restarted): it gets the whole state again.
    run.button_created()
    run.wait_for_calls(["state error", "value 40", "state error", "value 40"])


def closing_key(key):
    def case(processes, work, wine, updater, helper):
        run = Run(processes, work, wine, updater, helper, "fail")
        run.wait_for_screen(is_failure_screen, "the failure screen")
        run.press("a", "Tab", "Down", "ctrl+Return")
        run.still_running("on keys that do not press the button")
        run.press(key)
        code = wait_exit(run.process, LIMIT, "the failure screen")
        check(code == 0, f"{key} closed the failure screen with exit code {code}")

    return case


case_enter_closes_the_failure_screen = closing_key("Return")
case_space_closes_the_failure_screen = closing_key("space")
case_escape_closes_the_failure_screen = closing_key("Escape")


def case_no_key_closes_the_status_screen(processes, work, wine, updater, helper):
    run = Run(processes, work, wine, updater, helper, "finish")
    run.wait_for_screen(is_status_screen, "the status screen")
    run.press("Return", "space", "Escape", "Down", "space", "Tab", "Return", "a")
    run.still_running("on a key of the status screen")
    open(run.release, "w").close()
    code = wait_exit(run.process, LIMIT)
    check(code == 0, f"the updater exited with {code}")


# One window at a time: the helper posts to the first window of GLFW's class that it finds.
CASES = cases_of(globals(), holds=("zento_wine_window",))


def case_arguments(_name, options, processes, work):
    """A case's (processes, its folder, Wine, the scripted updater, the helper), on the display that
    scripts/test-windows starts."""
    require_display()
    return processes, work, options.wine, options.updater, options.helper


def main():
    return main_of(CASES, "zento-window-shell-", ("--wine", "--updater", "--helper"), arguments=case_arguments)


if __name__ == "__main__":
    sys.exit(main())
