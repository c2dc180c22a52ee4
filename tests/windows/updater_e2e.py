"""One whole run of the Windows updater's real window under Wine and Xvfb, against nginx on 127.0.0.1 with a
test CA: the test build, copied into an old installation folder as zento_updater.exe, removes the read-only
obsolete file, downloads and extracts the package (which carries a new zento_updater.exe: the running one is
moved aside), starts the application there and exits with 0. Screenshots of the status screen taken during
the run stay in ARTIFACTS_DIR.

    python3 -m tests.windows.updater_e2e WINE UPDATER_EXE APP_EXE CA_DIR PORT ARTIFACTS_DIR

The updater was built with the manifest URL https://127.0.0.1:PORT/versions/latest/id/12 and the root of
CA_DIR. APP_EXE is the platform tests' child program (see harness/wine.py). Needs DISPLAY
(scripts/test-windows starts one Xvfb); exits 77 (skipped) without it.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from harness import releases, servers, wine
from harness.cases import SKIPPED, without_display
from harness.display import Display
from harness.palette import BUTTON, CARD
from harness.processes import report

RUN_LIMIT = 120
# The card of the window covers about 88,000 pixels; the failure screen's button shows it failed.
CARD_SHOWN = 10000
BUTTON_SHOWN = 1000


def status_screen_shown(image):
    return len(image.positions(CARD)) > CARD_SHOWN and len(image.positions(BUTTON)) < BUTTON_SHOWN


def watch_until_exit(screen, updater):
    """The screenshots that show the window while the updater runs, until it exits or the limit passes:
    the first, the last, and whether every one showed the status screen."""
    first = last = None
    all_status = True
    deadline = time.monotonic() + RUN_LIMIT
    while updater.poll() is None and time.monotonic() < deadline:
        image = screen.grab()
        if len(image.positions(CARD)) > CARD_SHOWN:
            first, last = first or image, image
            all_status = all_status and status_screen_shown(image)
        time.sleep(0.1)
    return first, last, all_status


def run(wine_exe, updater_exe, app_exe, ca_dir, port, artifacts, work, install, processes):
    """Failures of one run."""
    root = os.path.join(work, "site")
    server = servers.start_nginx(processes, os.path.join(work, "nginx"), root, ca_dir, int(port),
                                 RUN_LIMIT + wine.LAUNCH_WAIT)
    new_updater = releases.with_marker(updater_exe, os.path.join(work, "new_updater.exe"))
    package = releases.publish_release(root, server, app_exe, extra_entries=[(wine.UPDATER_EXE, new_updater)])
    releases.lay_out_old_install(install)
    updater_copy = os.path.join(install, wine.UPDATER_EXE)
    shutil.copy2(updater_exe, updater_copy)
    with open(os.path.join(work, "updater.out"), "wb") as out:
        updater = processes.start([wine_exe, updater_copy], cwd=work, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.STDOUT)
    first, last, all_status = watch_until_exit(Display(os.environ["DISPLAY"]), updater)
    if updater.poll() is None:
        return [f"the updater did not exit within {RUN_LIMIT} s"]
    failures = [] if updater.returncode == 0 else [f"the updater exited with {updater.returncode}"]
    if not first:
        failures.append("the window was not seen")
    else:
        first.save_png(os.path.join(artifacts, "update_run_first.png"))
        last.save_png(os.path.join(artifacts, "update_run_last.png"))
    if not all_status:
        failures.append("the window showed the failure screen")
    return (failures + releases.update_failures(install, app_exe) + wine.replaced_updater_failures(install, package)
            + wine.launch_failures(install))


def main(wine_exe, updater_exe, app_exe, ca_dir, port, artifacts):
    if without_display():
        return SKIPPED
    os.makedirs(artifacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="zento-wine-window-e2e-")
    install = os.path.join(work, "install dir")
    try:
        failures = wine.failures_of_run(
            lambda processes: run(wine_exe, updater_exe, app_exe, ca_dir, port, artifacts, work, install, processes),
            install)
        if failures:
            print((releases.read_bytes(os.path.join(work, "updater.out")) or b"").decode("utf-8", errors="replace"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return report(failures)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
