"""What runs under Wine: Linux paths as Wine shows them, and the Wine processes of a program.

The Windows drivers' stand-in application is the platform tests' child program: started without arguments
it writes its working directory into launched.txt there, which shows that it was started, and where.
"""

import os
import shutil
import tempfile
import zipfile

from harness.processes import Failure, Processes, pids_where, poll_until, report
from harness.releases import adopt_apps_in, read_bytes, read_text

LAUNCH_WAIT = 30
# The updater's name in an install folder.
UPDATER_EXE = "zento_updater.exe"


def windows_path(path):
    """The Z: drive path under which Wine shows a Linux path."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def pids_running(exe):
    """Pids of the Wine processes whose command line names exe (by its Linux or its Wine path)."""
    wanted = [path.lower().encode("utf-8") for path in (windows_path(exe), os.path.abspath(exe))]

    def names_exe(pid):
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            arguments = cmdline.read().lower()
        return any(path in arguments for path in wanted)

    return pids_where(names_exe)


def launch_failures(install):
    """What tells that the stand-in application was not started in install (within LAUNCH_WAIT seconds)."""
    launched = os.path.join(install, "launched.txt")
    ran_in = poll_until(lambda: read_text(launched), LAUNCH_WAIT)
    if not ran_in:
        return ["the application was not started"]
    if ran_in.lower() != windows_path(install).lower():
        return [f"the application ran in {ran_in!r}"]
    return []


def update_run_failures(result, expected_lines):
    """What tells that a headless run (subprocess result) did not finish with each of expected_lines among its statuses."""
    output = result.stdout.decode("utf-8", errors="replace")
    lines = output.splitlines()
    print(output)
    failures = []
    if result.returncode != 0 or not lines or lines[-1] != "finished":
        failures.append(f"the run ended with {result.returncode}: {lines[-1:] or result.stderr!r}")
    return failures + [f"no status {expected!r}" for expected in expected_lines if expected not in lines]


def moved_aside_copies(install, exe_name):
    """The copies of exe_name that a run moved aside in install and left there."""
    return sorted(name for name in os.listdir(install) if name.lower().startswith(exe_name.lower() + ".")
                  and name.lower().endswith(".old"))


def replaced_updater_failures(install, package, exe_name=UPDATER_EXE):
    """What tells that the package's exe_name did not replace the running one in install; prints the copies
    moved aside that are left (Wine, unlike Windows, may let a running image be removed)."""
    with zipfile.ZipFile(package) as archive:
        if read_bytes(os.path.join(install, exe_name)) != archive.read(exe_name):
            return [f"{exe_name} was not replaced by the package's"]
    print("copies moved aside and left:", moved_aside_copies(install, exe_name))
    return []


def failures_of_run(body, install):
    """The failures that body(processes) returns, or the Failure it raises; then the processes it started
    and the stand-in application started from install are stopped."""
    processes = Processes()
    try:
        return body(processes)
    except Failure as failure:
        return [str(failure)]
    finally:
        adopt_apps_in(processes, install, pids_running)
        processes.stop_all()


def run_driver(prefix, body, install=("install",)):
    """body(work, install_dir, processes) through failures_of_run, in a new temporary folder named with prefix
    and removed at the end, install_dir being work joined with the levels of install; the driver's exit
    code."""
    work = tempfile.mkdtemp(prefix=prefix)
    install_dir = os.path.join(work, *install)
    try:
        return report(failures_of_run(lambda processes: body(work, install_dir, processes), install_dir))
    finally:
        shutil.rmtree(work, ignore_errors=True)
