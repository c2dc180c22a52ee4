"""The test build of the updater as a user sees it: its real window under Xvfb against nginx or the
scripted server on 127.0.0.1, screenshots checked by pixels, input through XTEST (xdotool).

    python3 -m tests.e2e.e2e_test CASE --updater EXE --app EXE --headless EXE --release EXE --ca-dir DIR --port N
                                       --artifacts DIR

The updater was built with the manifest URL https://127.0.0.1:N/versions/latest/id/12 and the root of
--ca-dir; the releases are packed by zento-release (--release). Every process a case starts (servers, Xvfb, openbox, the updater, the application) is stopped by
its pid at the end, also on failure. Screenshots stay in --artifacts for a person to look at.
"""

import os
import re
import subprocess
import sys
import time

from harness import REPO, display, palette, releases, servers
from harness.cases import cases_of, holding, main_of
from harness.palette import WINDOW_SIZE, WINDOW_TITLE
from harness.processes import check, pids_running, wait_exit, wait_until
from harness.releases import APP_NAME, MANIFEST_PATH, OBSOLETE_FILE, PACKAGE_PATH, UPDATER_NAME, read_text

# A package the slow server announces in full and then stops sending part-way.
SLOW_SIZE = 4 * 1024 * 1024
SLOW_SENT = 1024 * 1024
# The close cross and the title strip, relative to the window.
CROSS = (365, 32)
TITLE_STRIP = (150, 20)
# Larger than one ranged segment (25 MiB), so that the headless run fetches it in parts.
RANGED_PACKAGE_EXTRA = 30 * 1024 * 1024
# The port that the test build of the updater was built for (--port), which the cases hold unless they say
# otherwise, and the demo's own fixed port.
E2E_PORT = "zento_e2e_port"
DEMO_PORT = "zento_demo"


class Case:
    def __init__(self, name, options, processes, work):
        self.name = name
        self.options = options
        self.processes = processes
        self.work = work
        self.port = int(options.port)
        self.artifacts = os.path.join(options.artifacts, name)
        os.makedirs(self.artifacts, exist_ok=True)
        self.display = None

    def path(self, *names):
        return os.path.join(self.work, *names)

    def open_display(self, window_manager=False):
        self.display = display.start_xvfb(self.processes)
        if window_manager:
            self.display.start_window_manager(self.processes)

    def install(self, with_app):
        """An old install folder with the test updater in it, and its application running when asked."""
        install = self.path("install")
        releases.lay_out_old_install(install, self.options.app, self.options.updater)
        app = releases.start_app(self.processes, install) if with_app else None
        return install, app

    def start_updater(self, with_app=False, window_manager=False):
        """The old install (its application running when asked), a display, the updater started from the
        install: (install, application, updater, the window's top-left corner)."""
        install, app = self.install(with_app)
        self.open_display(window_manager)
        with open(self.path("updater.out"), "wb") as out:
            updater = self.processes.start([os.path.join(install, UPDATER_NAME)], cwd=install,
                                           env=self.display.env, stdin=subprocess.DEVNULL, stdout=out,
                                           stderr=subprocess.STDOUT)
        return install, app, updater, self.display.window_origin(self.display.find_window(updater, WINDOW_TITLE))

    def nginx_release(self, success=True):
        """nginx on the test build's port serving the release."""
        server = servers.start_nginx(self.processes, self.path("server"), self.path("root"), self.options.ca_dir,
                                     self.port)
        releases.pack_release(self.options.release, self.path("root"), server, self.options.app, success)

    def slow_server(self):
        return servers.start_stalling_server(self.processes, self.path("server"), self.options.ca_dir,
                                             self.port, SLOW_SIZE, SLOW_SENT)

    def adopt_started_apps(self, install):
        """The applications that the case's updater started in install, stopped with the case's processes."""
        releases.adopt_apps_in(self.processes, install)

    def window(self, origin):
        return self.display.grab(origin, WINDOW_SIZE)

    def shot(self, origin, name):
        image = self.window(origin)
        image.save_png(os.path.join(self.artifacts, name + ".png"))
        return image



def case_success(case):
    """A whole run in the window: the old application closed, the files replaced, the new one started."""
    case.nginx_release()
    install, old_app, updater, _ = case.start_updater(with_app=True)
    frames = display.frames_until_exit(case.display, updater, WINDOW_TITLE, palette.is_updater_screen)
    check(wait_exit(updater, 60) == 0, "exit code 0 once the update has finished")
    case.adopt_started_apps(install)
    check(frames, "the status screen was seen")
    frames[0].save_png(os.path.join(case.artifacts, "first.png"))
    frames[-1].save_png(os.path.join(case.artifacts, "last.png"))
    check(not any(palette.is_failure_screen(frame) for frame in frames), "no failure screen")
    fills = [palette.bar_fill(frame) for frame in frames]
    check(fills == sorted(fills), f"the bar only grows: {fills}")
    # The wait for the old application takes 2 s, at 12 % and then 18 % (29 and 43 of 240 pixels).
    check(any(abs(fill - 43) <= 1 for fill in fills), f"the bar at 18 % while the old application closes: {fills}")
    check(old_app.poll() is not None, "the old application was ended")
    failures = releases.update_failures(install, case.options.app)
    check(not failures, "; ".join(failures))
    check(os.access(os.path.join(install, APP_NAME), os.X_OK), "the new executable can run")
    log = os.path.join(install, "app-started.txt")
    wait_until(lambda: read_text(log) == "Zento 1.0 started\nZento 2.0 started\n",
               "the new application's start in app-started.txt", 10)
    check(len(pids_running(os.path.join(install, APP_NAME))) == 1, "the new application runs")


@holding()  # a free port
def case_headless_statuses(case):
    """The same run without a window: every status in the order of the road, with ranged parts."""
    server = servers.start_nginx(case.processes, case.path("server"), case.path("root"), case.options.ca_dir)
    big = case.path("big.bin")
    with open(big, "wb") as out:
        out.write(os.urandom(RANGED_PACKAGE_EXTRA))
    releases.pack_release(case.options.release, case.path("root"), server, case.options.app,
                          extra_entries=[("assets/big.bin", big)])
    install, old_app = case.install(with_app=True)
    # Into a file: the started application inherits the standard handles and outlives the run.
    statuses_file = os.path.join(case.artifacts, "statuses.txt")
    with open(statuses_file, "wb") as out:
        code = subprocess.run([case.options.headless, "--manifest-url", server.url(MANIFEST_PATH), "--ca-file",
                               os.path.join(case.options.ca_dir, "ca.pem"), "--install-dir", install],
                              stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, timeout=120).returncode
    output = read_text(statuses_file)
    check(code == 0, "the headless run succeeds: " + output[-500:])
    lines = output.splitlines()
    check(lines[-1] == "finished", "Finished comes last")
    statuses = [line.split("\t")[1:] for line in lines[:-1]]
    percents = [float(percent) for percent, _ in statuses]
    check(percents == sorted(percents), "the percent only grows")
    road = [(4, r"Đang kiểm tra phiên bản mới\.\.\."), (10, "Phiên bản mới: Zento.exe"),
            (12, r"Đang chờ Zento đóng\.\.\."), (18, rf"Đang đóng Zento.exe \(pid {old_app.pid}\)\.\.\."),
            (28, r"Đang xóa file cũ\.\.\."), (34, "Đã xóa 1 file cũ"), (36, r"Đang tải bản cập nhật\.\.\."),
            (None, r"Đang tải bản cập nhật\.\.\. \d+%"), (86, r"Đã tải \d+(\.\d+)? MB"),
            (88, r"Đang giải nén\.\.\."), (94, "Giải nén xong"), (98, r"Đang mở Zento.exe\.\.\."),
            (100, "Cập nhật hoàn tất")]
    position = 0
    for percent, pattern in road:
        while position < len(statuses) and not re.fullmatch(pattern, statuses[position][1]):
            position += 1
        check(position < len(statuses), f"the status {pattern!r} in its place: {statuses}")
        if percent is not None:
            check(float(statuses[position][0]) == percent, f"{pattern!r} at {percent} %")
    check(statuses[-1] == ["100.0", "Cập nhật hoàn tất"], "the last status")
    # The package's own requests: the index beside it (its name begins with the package's) is asked for first.
    ranges = [line for line in server.access_log() if line.split()[:2] == ["GET", PACKAGE_PATH]]
    check(len(ranges) == 2 and "range=bytes=0-26214399" in ranges[0], f"two ranged parts: {ranges}")
    wait_until(lambda: "Zento 2.0 started" in (read_text(os.path.join(install, "app-started.txt")) or ""),
               "the new application", 10)


def case_failure(case):
    """A manifest that says no: the failure screen, then a real click on "Đóng" ends the process with 0."""
    case.nginx_release(success=False)
    install, _, updater, origin = case.start_updater()
    wait_until(lambda: palette.is_failure_screen(case.window(origin)), "the failure screen")
    image = case.shot(origin, "failure_screen")
    check(image.count(palette.TITLE, *palette.WINDOW_AREA) == 0, "no status screen title")
    check(image.count(palette.TRACK, *palette.WINDOW_AREA) == 0, "no progress bar")
    button_rows = [y for y in range(100, 222) if image.pixel(150, y) == palette.BUTTON]
    check(len(button_rows) >= 28, "the \"Đóng\" button, 32 points high")
    reason_rows = [y for y in range(92, button_rows[0]) if any(min(image.pixel(x, y)) > 150
                                                                 for x in range(24, 375))]
    check(reason_rows, "the reason below the title")
    time.sleep(1)
    check(updater.poll() is None, "the failure screen stays open")
    button = (origin[0] + 199, origin[1] + (button_rows[0] + button_rows[-1]) // 2)
    case.display.xdotool("mousemove", *button)
    wait_until(lambda: case.window(origin).pixel(150, button_rows[0] + 2) == palette.BUTTON_HOVERED,
               "the hovered button")
    case.display.xdotool("click", "1")
    check(wait_exit(updater, 10) == 0, "exit code 0 after \"Đóng\"")
    check(os.path.exists(os.path.join(install, OBSOLETE_FILE)), "nothing was removed")


def wait_download_started(case, updater, origin):
    """The status screen once the bar is past 36 %, the download's start."""
    wait_until(lambda: updater.poll() is None and palette.bar_fill(case.window(origin)) >= 86,
               "the download to start", 30)


def case_close_during_download(case):
    """The close cross in the middle of a download that stalls: the process ends at once, with 0."""
    case.slow_server()
    install, _, updater, origin = case.start_updater()
    wait_download_started(case, updater, origin)
    case.shot(origin, "downloading")
    case.display.xdotool("mousemove", origin[0] + CROSS[0], origin[1] + CROSS[1])
    time.sleep(0.3)
    clicked = time.monotonic()
    case.display.xdotool("click", "1")
    check(wait_exit(updater, 10) == 0, "exit code 0 after the close cross")
    check(time.monotonic() - clicked < 2, "the process ended at once, without waiting for the download")
    check(read_text(os.path.join(install, "version.txt")) == "1.0\n", "nothing was extracted")


def case_drag(case):
    """Under openbox: a drag on the title strip moves the window; a press that starts on the close button
    and drags away moves nothing (and closes nothing, as the release is elsewhere)."""
    case.slow_server()
    _, _, updater, origin = case.start_updater(window_manager=True)
    window = case.display.find_window(updater, WINDOW_TITLE)
    wait_download_started(case, updater, origin)
    offset = (-300, -200)
    case.display.drag((origin[0] + TITLE_STRIP[0], origin[1] + TITLE_STRIP[1]), offset)
    time.sleep(0.5)
    moved = case.display.window_origin(window)
    check(moved == (origin[0] + offset[0], origin[1] + offset[1]), f"moved by the title strip: {origin} -> {moved}")
    check(palette.is_status_screen(case.shot(moved, "dragged")), "the window drawn at its new place")
    case.display.drag((moved[0] + CROSS[0], moved[1] + CROSS[1]), (-150, 120))
    time.sleep(0.5)
    check(case.display.window_origin(window) == moved, "a press on the close button does not move the window")
    check(updater.poll() is None, "a release away from the close button does not close the window")
    check(palette.is_status_screen(case.shot(moved, "after_press_on_close")), "the window stays where it was")
    case.display.xdotool("mousemove", moved[0] + CROSS[0], moved[1] + CROSS[1])
    time.sleep(0.3)
    case.display.xdotool("click", "1")
    check(wait_exit(updater, 10) == 0, "exit code 0 after the close cross")


@holding(DEMO_PORT)
def case_demo(case):
    """The README's first command, without a display: it ends with the new application started."""
    env = {name: value for name, value in os.environ.items() if name != "DISPLAY"}
    result = subprocess.run([os.path.join(REPO, "scripts", "demo")], env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=1100)
    with open(os.path.join(case.artifacts, "demo.out"), "w", encoding="utf-8") as out:
        out.write(result.stdout + result.stderr)
    check(result.returncode == 0, "the demo succeeds: " + result.stdout[-2000:] + result.stderr[-2000:])
    check(re.search(r"new Zento.exe running: pid \d+", result.stdout), "the new application ran")
    check("Zento 2.0 started" in result.stdout, "the new application recorded its start")
    check("screenshot " in result.stdout, "the demo saved a screenshot")
    check(re.search(r"verified the package's signature by key [0-9A-F]{16}", result.stdout),
          "the demo's package was signed and verified")


CASES = cases_of(globals(), holds=(E2E_PORT,))


def main():
    return main_of(CASES, "zento-e2e-", ("--updater", "--app", "--headless", "--release", "--ca-dir", "--port",
                                         "--artifacts"), releases.adopt_started_apps,
                   lambda name, options, processes, work: (Case(name, options, processes, work),))

if __name__ == "__main__":
    sys.exit(main())
