"""The updater doing its whole job on this machine, against nginx on 127.0.0.1.

    python3 -m tools.demo.demo DEMO_BUILD_DIR RELEASE_TOOL

Builds a demo variant of the updater into DEMO_BUILD_DIR (manifest URL on 127.0.0.1:DEMO_PORT, a demo CA
added to its roots, a demo key made by `zento-release keygen` as the one key it trusts), packs version 2.0
of a stand-in application with `zento-release pack` (RELEASE_TOOL), signed by that key, publishes it on
nginx, lays out version 1.0 in a temporary install folder with the updater in it and the application running from it, runs the updater
(on $DISPLAY, else on a private Xvfb with screenshots) and says what changed. Everything it starts is
stopped by its pid when it ends, however it ends; the install folder is removed.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from harness import REPO, display, palette, release_tool, releases, servers, signing
from harness.processes import Failure, Processes, check, end_on_signals, pids_running, poll_until, wait_exit
from harness.releases import APP_NAME, MANIFEST_PATH, OBSOLETE_FILE, PACKAGE_PATH, UPDATER_NAME, read_text

DEMO_PORT = 47812
CA_MAX_AGE = 24 * 3600  # the demo certificates are valid for two days
SHOTS_KEPT = 8
UPDATER_WAIT = 120


def say(text=""):
    print(("demo: " + text) if text else "", flush=True)


def demo_ca(build_demo):
    ca_dir = os.path.join(build_demo, "demo-ca")
    ca_file = os.path.join(ca_dir, "ca.pem")
    if not os.path.exists(ca_file) or time.time() - os.path.getmtime(ca_file) > CA_MAX_AGE:
        say(f"making a demo certificate authority in {ca_dir}")
        shutil.rmtree(ca_dir, ignore_errors=True)
        servers.make_ca(ca_dir)
    return ca_dir


def demo_key(build_demo, tool):
    """The demo's key pair, made once by keygen without a password: (secret key, public key)."""
    directory = os.path.join(build_demo, "demo-keys")
    secret, public = (os.path.join(directory, name) for name in ("release.key", "release.pub"))
    if not (os.path.exists(secret) and os.path.exists(public)):
        say(f"making the demo's key pair in {directory} with {os.path.basename(tool)} keygen")
        release_tool.keygen(tool, directory)
    return secret, public


def build_demo_variant(build_demo, ca_dir, public_key):
    url = f"https://127.0.0.1:{DEMO_PORT}{MANIFEST_PATH}"
    say(f"building the demo updater into {build_demo} (manifest URL {url}, demo CA added to its roots, "
        f"trusting packages signed by minisign key {signing.key_id(public_key)})")
    subprocess.run(["cmake", "-S", REPO, "-B", build_demo, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DZENTO_BUILD_TESTS=OFF", f"-DZENTO_MANIFEST_URL={url}",
                    f"-DZENTO_EXTRA_CA_FILE={os.path.join(ca_dir, 'ca.pem')}",
                    f"-DZENTO_PACKAGE_KEYS={public_key}"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_demo, "-j", str(os.cpu_count() or 2), "--target", "zento_updater",
                    "zento_demo_app"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build_demo, "bin")


class Watch:
    """When a process that is our child ended, and how."""

    def __init__(self, child):
        self.child = child
        self.ended_at = None
        threading.Thread(target=self.wait, daemon=True).start()

    def wait(self):
        self.child.wait()
        self.ended_at = time.monotonic()

    def how(self):
        code = self.child.returncode
        if code is None:
            return "still running"
        if code < 0:
            return f"ended by signal {signal.Signals(-code).name}"
        return f"exited with code {code}"


def screenshots_until_exit(screen, updater, shots_dir):
    """PNG files of the window: the first and the last picture seen while the updater ran, and a few of
    the different ones between."""
    frames = display.frames_until_exit(screen, updater, palette.WINDOW_TITLE, palette.is_updater_screen)
    step = max(1, (len(frames) - 1) // (SHOTS_KEPT - 1)) if len(frames) > 1 else 1
    saved = []
    for number, image in enumerate(frames[:-1:step] + frames[-1:], 1):
        path = os.path.join(shots_dir, f"updater-{number:02}.png")
        image.save_png(path)
        saved.append((path, image))
    return saved


def describe_shot(image):
    if palette.is_failure_screen(image):
        return "the failure screen"
    return f"the status screen, bar {round(palette.bar_fill(image) / 2.4)} % full"


def run_updater(processes, install, work, shots_dir):
    """Runs the updater of install; returns its exit code and the screenshots taken."""
    if os.environ.get("DISPLAY"):
        screen = display.Display(os.environ["DISPLAY"])
        say(f"running the updater on your display {screen.name}; its window closes by itself at the end")
    else:
        screen = display.start_xvfb(processes)
        say(f"no $DISPLAY: running the updater on a private Xvfb ({screen.name})")
    with open(os.path.join(work, "updater.out"), "wb") as out:
        updater = processes.start([os.path.join(install, UPDATER_NAME)], cwd=install, env=screen.env,
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
    shots = []
    if screen.server:
        shutil.rmtree(shots_dir, ignore_errors=True)
        os.makedirs(shots_dir)
        shots = screenshots_until_exit(screen, updater, shots_dir)
    return wait_exit(updater, UPDATER_WAIT), shots


def file_change(old, new):
    if old is None or new is None:
        return "added" if old is None else "removed"
    if old[0] != new[0]:
        return "replaced"
    return "rewritten, same bytes" if old[1] != new[1] else "untouched"


def report(install, before, after, old_app, started_at, code, shots):
    say()
    say(f"the updater exited with code {code}")
    for path, image in shots:
        say(f"screenshot {path}: {describe_shot(image)}")
    if shots:
        say("(the window's see-through corners show as black there: Xvfb has no compositor)")
    waited = old_app.ended_at - started_at if old_app.ended_at else None
    say(f"old {APP_NAME} (pid {old_app.child.pid}): {old_app.how()}"
        + (f", {waited:.1f} s after the updater started (the updater waits 2 s, then terminates)"
           if waited is not None else ""))
    gone = OBSOLETE_FILE not in after
    say(f"obsolete file {OBSOLETE_FILE}: " + ("removed" if gone else "STILL THERE"))
    version = (read_text(os.path.join(install, "version.txt")) or "").strip()
    say(f"version.txt: 1.0 -> {version}")
    for name in sorted(set(before) | set(after)):
        if name in ("app-started.txt", UPDATER_NAME):
            continue
        old, new = before.get(name), after.get(name)
        say(f"  {name:24} {file_change(old, new):22} {old[0] if old else '-':12} -> {new[0] if new else '-'}")
    new_pids = [pid for pid in pids_running(os.path.join(install, APP_NAME)) if pid != old_app.child.pid]
    log = read_text(os.path.join(install, "app-started.txt")) or ""
    say(f"new {APP_NAME} running: " + (", ".join(f"pid {pid}" for pid in new_pids) or "NONE"))
    say("app-started.txt:")
    for line in log.splitlines():
        say("  " + line)
    return new_pids, code == 0 and gone and version == "2.0" and bool(new_pids) and "Zento 2.0 started" in log


def main(build_demo, tool):
    end_on_signals()
    ca_dir = demo_ca(build_demo)
    secret_key, public_key = demo_key(build_demo, tool)
    bin_dir = build_demo_variant(build_demo, ca_dir, public_key)
    shots_dir = os.path.join(build_demo, "screenshots")
    processes = Processes()
    work = tempfile.mkdtemp(prefix="zento-demo-")
    install = os.path.join(work, "install")
    try:
        server = servers.start_nginx(processes, os.path.join(work, "server"), os.path.join(work, "root"), ca_dir,
                                     DEMO_PORT)
        summary = releases.pack_release(tool, os.path.join(work, "root"), server,
                                        os.path.join(bin_dir, "zento_demo_app"), secret_key=secret_key)
        say(f"version 2.0 packed by {os.path.basename(tool)} pack against version 1.0:")
        for line in summary.splitlines():
            say("  " + line)
        say(f"nginx serves {server.url(MANIFEST_PATH)} and {server.url(PACKAGE_PATH)}, signed by minisign key "
            f"{signing.key_id(public_key)} (the manifest's signature binds its exe_filename and files_to_delete)")
        releases.lay_out_old_install(install, os.path.join(bin_dir, "zento_demo_app"),
                                     os.path.join(bin_dir, "zento_updater"))
        old_app = Watch(releases.start_app(processes, install))
        say(f"old install in {install}: version 1.0, {OBSOLETE_FILE}, {APP_NAME} running as pid {old_app.child.pid}")
        before = releases.install_files(install)
        started_at = time.monotonic()
        code, shots = run_updater(processes, install, work, shots_dir)
        # The new application records its start right after it is spawned.
        log = os.path.join(install, "app-started.txt")
        poll_until(lambda: "Zento 2.0" in (read_text(log) or ""), 10)
        _, ok = report(install, before, releases.install_files(install), old_app, started_at, code, shots)
        check(ok, "the update did not do all of its job (see above)")
        say(f"the updater verified the package's signature by key {signing.key_id(public_key)}, the one key it "
            "holds, before it wrote a byte of the package")
        say()
        say("the whole update happened: the old application was closed, the obsolete file removed, the files")
        say("replaced by version 2.0 and the new application started; everything the demo started is now stopped.")
        return 0
    except Failure as failure:
        say(f"FAILED: {failure}")
        return 1
    finally:
        # Also the application the updater started, if it did.
        releases.adopt_apps_in(processes, install)
        processes.stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])))
