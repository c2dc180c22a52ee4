"""One whole run of the Windows updater's real window under Wine and Xvfb, against nginx on 127.0.0.1 with a
test CA: the test build, copied into an old installation folder, removes the read-only obsolete file,
downloads and extracts the package, starts the application there and exits with 0. Screenshots of the
status screen taken during the run stay in ARTIFACTS_DIR.

usage: updater_e2e.py WINE UPDATER_EXE APP_EXE SERVERS_DIR CA_DIR PORT ARTIFACTS_DIR

The updater was built with the manifest URL https://127.0.0.1:PORT/versions/latest/id/12 and the root of
CA_DIR. APP_EXE is the platform tests' child program (see wine_update_run.py). Needs DISPLAY
(scripts/test-windows starts one Xvfb); exits 77 (skipped) without it.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import wine_update_run as run_support
from wine_update_run import WAIT_LIMIT
from window_test import BUTTON, CARD, SCREEN, pixels_of, screenshot

RUN_LIMIT = 120
# The card of the window covers about 88,000 pixels; the failure screen's button shows it failed.
CARD_SHOWN = 10000
BUTTON_SHOWN = 1000


def status_screen_shown(raw):
    return len(pixels_of(raw, CARD)) > CARD_SHOWN and len(pixels_of(raw, BUTTON)) < BUTTON_SHOWN


def save_png(raw, path):
    subprocess.run(["convert", "-size", f"{SCREEN[0]}x{SCREEN[1]}", "-depth", "8", "rgb:-", path], input=raw,
                   check=True)


def watch_until_exit(updater):
    """Screenshots that show the window while the updater runs, until it exits or the limit passes."""
    shots = []
    deadline = time.monotonic() + RUN_LIMIT
    while updater.poll() is None and time.monotonic() < deadline:
        raw = screenshot()
        if len(pixels_of(raw, CARD)) > CARD_SHOWN:
            shots.append(raw)
        time.sleep(0.1)
    return shots


def run(wine, updater_exe, app_exe, servers, ca_dir, port, artifacts, work):
    """Failures of one run."""
    root = os.path.join(work, "site")
    package = run_support.make_site(root, app_exe)
    server = run_support.Nginx(servers, os.path.join(work, "nginx"), root, ca_dir, RUN_LIMIT + WAIT_LIMIT,
                               int(port))
    install = os.path.join(work, "install dir")
    updater = None
    try:
        run_support.write_manifest(root, server.port)
        run_support.lay_out_install(install)
        updater_copy = os.path.join(install, os.path.basename(updater_exe))
        shutil.copy2(updater_exe, updater_copy)
        with open(os.path.join(work, "updater.out"), "wb") as out:
            updater = subprocess.Popen([wine, updater_copy], cwd=work, stdin=subprocess.DEVNULL, stdout=out,
                                       stderr=subprocess.STDOUT)
        shots = watch_until_exit(updater)
        if updater.poll() is None:
            return [f"the updater did not exit within {RUN_LIMIT} s"]
        failures = [] if updater.returncode == 0 else [f"the updater exited with {updater.returncode}"]
        for name, raw in (("first", shots[:1]), ("last", shots[-1:])):
            for shot in raw:
                save_png(shot, os.path.join(artifacts, f"update_run_{name}.png"))
        if not shots:
            failures.append("the window was not seen")
        elif not all(status_screen_shown(shot) for shot in shots):
            failures.append("the window showed the failure screen")
        return failures + run_support.check_updated(install, package)
    finally:
        if updater is not None and updater.poll() is None:
            updater.kill()
            updater.wait()
        run_support.end_started_app(install)
        server.stop()


def main(wine, updater_exe, app_exe, servers, ca_dir, port, artifacts):
    if not os.environ.get("DISPLAY"):
        print("no DISPLAY")
        return 77
    os.makedirs(artifacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="zento-wine-window-e2e-")
    try:
        failures = run(wine, updater_exe, app_exe, servers, ca_dir, port, artifacts, work)
        if failures:
            with open(os.path.join(work, "updater.out"), "rb") as out:
                print(out.read().decode("utf-8", errors="replace"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return run_support.report(failures)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
