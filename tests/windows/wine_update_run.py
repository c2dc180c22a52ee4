"""What the Windows end-to-end drivers share: a release served by nginx on 127.0.0.1 with a test CA, an old
installation folder, the checks of the updated folder, and ending what a run started.

The package holds the platform tests' child program as Zento.exe: started without arguments it writes its
working directory into launched.txt there, which shows that the application was started, and where.
"""

import json
import os
import signal
import stat
import subprocess
import sys
import time
import zipfile

WAIT_LIMIT = 30
MANIFEST_PATH = "/versions/latest/id/12"
APP_NAME = "Zento.exe"
OBSOLETE_FILE = "old plugin.dll"
NEW_FILES = {"data/readme.txt": "phiên bản mới\n", "plugins/codec.dll": "codec 2.0\n"}


def wait_for(predicate, limit):
    deadline = time.monotonic() + limit
    while not predicate():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def windows_path(path):
    """The Z: drive path under which Wine shows a Linux path."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def make_ca(servers, directory):
    subprocess.run([sys.executable, os.path.join(servers, "test_ca.py"), directory], check=True,
                   capture_output=True)


def make_site(root, app_exe):
    """The package under root; the manifest follows once the port is known."""
    package = os.path.join(root, "packages", "zento-2.0.zip")
    os.makedirs(os.path.dirname(package))
    with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.write(app_exe, APP_NAME)
        for name, text in NEW_FILES.items():
            archive.writestr(name, text)
    return package


def write_manifest(root, port):
    manifest = {"success": True, "version": {
        "exe_link": f"https://127.0.0.1:{port}/packages/zento-2.0.zip",
        "exe_filename": APP_NAME,
        "files_to_delete": [OBSOLETE_FILE]}}
    path = os.path.join(root, *MANIFEST_PATH.strip("/").split("/"))
    os.makedirs(os.path.dirname(path))
    with open(path, "w", encoding="utf-8") as out:
        json.dump(manifest, out)


class Nginx:
    """nginx serving root on a free port or the given one; stop() ends the launcher and nginx by their pids."""

    def __init__(self, servers, directory, root, ca_dir, time_limit, port=None):
        self.directory = directory
        os.makedirs(directory)
        ca_dir = os.path.abspath(ca_dir)
        arguments = [directory, root, os.path.join(ca_dir, "localhost.pem"), os.path.join(ca_dir, "localhost.key"),
                     str(time_limit)]
        self.launcher = subprocess.Popen([sys.executable, os.path.join(servers, "nginx_server.py"), *arguments,
                                          *([str(port)] if port else [])])
        port_file = os.path.join(directory, "port")
        if not wait_for(lambda: os.path.exists(port_file) or self.launcher.poll() is not None, WAIT_LIMIT) \
                or not os.path.exists(port_file):
            self.stop()
            raise RuntimeError("nginx did not start")
        with open(port_file, encoding="ascii") as text:
            self.port = int(text.read())

    def stop(self):
        pids_file = os.path.join(self.directory, "pids")
        if os.path.exists(pids_file):
            with open(pids_file, encoding="ascii") as text:
                for pid in text.read().split():
                    end_pid(int(pid))
        if self.launcher.poll() is None:
            self.launcher.kill()
        self.launcher.wait()


def report(failures):
    """Prints the failures; the driver's exit code."""
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


def end_pid(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def lay_out_install(install):
    """An old installation folder with a read-only obsolete file (Wine shows it with that attribute)."""
    os.makedirs(install)
    obsolete = os.path.join(install, OBSOLETE_FILE)
    with open(obsolete, "w", encoding="ascii") as out:
        out.write("old")
    os.chmod(obsolete, stat.S_IRUSR)


def check_updated(install, package):
    """Failures of the updated folder: the obsolete file gone, the package's files in place, the
    application started there."""
    failures = []
    if os.path.exists(os.path.join(install, OBSOLETE_FILE)):
        failures.append("the read-only obsolete file is still there")
    with zipfile.ZipFile(package) as archive:
        with open(os.path.join(install, APP_NAME), "rb") as app:
            if app.read() != archive.read(APP_NAME):
                failures.append(f"{APP_NAME} was not extracted whole")
    for name, text in NEW_FILES.items():
        path = os.path.join(install, name)
        if not os.path.exists(path) or open(path, encoding="utf-8").read() != text:
            failures.append(f"{name} was not extracted")
    launched = os.path.join(install, "launched.txt")
    if not wait_for(lambda: os.path.exists(launched) and os.path.getsize(launched) > 0, WAIT_LIMIT):
        failures.append("the application was not started")
    elif open(launched, encoding="utf-8").read().lower() != windows_path(install).lower():
        failures.append(f"the application ran in {open(launched, encoding='utf-8').read()!r}")
    return failures


def end_started_app(install):
    """Ends the Wine processes of the application started from install, if one still runs."""
    app = os.path.join(install, APP_NAME)
    wanted = [path.lower().encode("utf-8") for path in (windows_path(app), app)]
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                    arguments = cmdline.read().lower()
                    if any(path in arguments for path in wanted):
                        end_pid(int(entry))
            except OSError:
                pass
