"""A screen reader's calls (oleacc's AccessibleObjectFromWindow) on the Windows updater's real window under
Wine and Xvfb, from inside the updater's process and from a second process: the window's name, the status
line, the bar's percent, the failure's title and text, and the "Đóng" button whose default action closes the
window with exit code 0.

    python3 -m tests.windows.accessible_test WINE ACCESSIBLE_UPDATER SCRIPTED_UPDATER PROBE

ACCESSIBLE_UPDATER reads its own window from a thread of its own; SCRIPTED_UPDATER is the window tests'
scripted updater; PROBE reads the window from another process. Needs DISPLAY; exits 77 (skipped) without it.
Alone (CTest RUN_SERIAL): the probe finds the window by its title.
"""

import os
import subprocess
import sys
import tempfile

from harness import wine
from harness.cases import SKIPPED, without_display
from harness.processes import Failure, Processes, check, report, wait_exit

LIMIT = 90
DOWNLOADING = "Đang tải bản cập nhật... 40%"
# Roles: 18 a dialog, 41 static text, 48 a progress bar, 8 an alert, 43 a push button.
STATUS_READING = ("window\tZento Updater\t18\n"
                  f"1\t41\t{DOWNLOADING}\t\t\n"
                  "2\t48\t\t40%\t\n")


def failure_reading(text):
    return ("window\tZento Updater\t18\n"
            "1\t41\tCập nhật thất bại\t\t\n"
            f"2\t8\t{text}\t\t\n"
            "3\t43\tĐóng\t\tNhấn\n")


def run_to_file(processes, args, output):
    """The exit code of args, run with its output into the file output, and that output. Wine's own services
    that a run starts may keep the run's pipes open long after it ended: the output goes to a file."""
    with open(output, "wb") as out, open(output + ".err", "wb") as err:
        code = wait_exit(processes.start(args, stdout=out, stderr=err), LIMIT, os.path.basename(args[1]))
    with open(output, "rb") as out, open(output + ".err", "rb") as err:
        return code, out.read().decode("utf-8", errors="replace").replace("\r\n", "\n"), err.read()


def probe(processes, work, wine_exe, probe_exe, wanted, *press):
    code, reading, errors = run_to_file(processes, [wine_exe, probe_exe, wanted, *press], os.path.join(work, "probe"))
    check(code == 0, f"the probe ended with {code}: {errors.decode(errors='replace')}")
    return reading


def compare(what, reading, expected):
    return [] if reading == expected else [f"{what} reads {reading!r}, not {expected!r}"]


def in_own_process(wine_exe, updater, processes):
    with tempfile.TemporaryDirectory(prefix="zento-accessible-") as work:
        code, reading, errors = run_to_file(processes, [wine_exe, updater], os.path.join(work, "reading"))
    failures = compare("its own process", reading, STATUS_READING + failure_reading("Tải ZIP thất bại: HTTP 404"))
    if code != 0:
        failures.append(f"pressed from its own process, the updater exited with {code}: {errors!r}")
    return failures


def status_from_another_process(wine_exe, updater, probe_exe, processes):
    with tempfile.TemporaryDirectory(prefix="zento-accessible-") as work:
        release = os.path.join(work, "release")
        child = processes.start([wine_exe, updater, "finish", wine.windows_path(release)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        failures = compare("the status screen", probe(processes, work, wine_exe, probe_exe, "\t40%\t"),
                           STATUS_READING)
        open(release, "w").close()
        code = wait_exit(child, LIMIT)
        return failures + ([] if code == 0 else [f"the finished updater exited with {code}"])


def failure_from_another_process(wine_exe, updater, probe_exe, processes):
    child = processes.start([wine_exe, updater, "fail"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    text = ("Tải ZIP thất bại: HTTP 404 — máy chủ không có gói cập nhật cho phiên bản này, hãy thử lại sau ít "
            "phút")
    with tempfile.TemporaryDirectory(prefix="zento-accessible-") as work:
        reading = probe(processes, work, wine_exe, probe_exe, "\t43\t", "press")
    failures = compare("the failure screen", reading, failure_reading(text))
    code = wait_exit(child, LIMIT, "the updater pressed from another process")
    return failures + ([] if code == 0 else [f"pressed from another process, the updater exited with {code}"])


def main(wine_exe, accessible_updater, scripted_updater, probe_exe):
    if without_display():
        return SKIPPED
    failures = []
    for name, body in [("own process", lambda p: in_own_process(wine_exe, accessible_updater, p)),
                       ("status, other process",
                        lambda p: status_from_another_process(wine_exe, scripted_updater, probe_exe, p)),
                       ("failure, other process",
                        lambda p: failure_from_another_process(wine_exe, scripted_updater, probe_exe, p))]:
        processes = Processes()
        try:
            failures += [f"{name}: {failure}" for failure in body(processes)]
        except Failure as failure:
            failures.append(f"{name}: {failure}")
        finally:
            processes.stop_all()
    return report(failures)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
