"""Whole update runs of the Windows headless runner under Wine where the installation folder is also reached
through a second drive letter (Y:, a dosdevices entry of a Wine prefix of the driver's own), as a mapped
or substituted drive reaches it on Windows. The same folder spelled two ways: the close step must know the
running application by the folder's identity, not its name.

1. The application runs from Y:\\Zento.exe, the runner is given the folder by its Z: path: the application
   is found, ended and waited for, and the update finishes (else the extraction meets its running image and
   fails after 60 s).
2. The runner as zento_updater.exe of the folder, started as Y:\\zento_updater.exe, the application running
   from the folder's Z: path: the application is found and ended, and a package that carries
   zento_updater.exe replaces the running runner.

The stand-in application is the platform tests' child program: with sleep.txt beside it, it writes the path
it was started by into sleeping.txt and waits; the manifest lists sleep.txt, so the copy started after the
update writes launched.txt and exits.

    python3 -m tests.windows.headless_drive WINE HEADLESS_EXE APP_EXE
"""

import os
import shutil
import subprocess
import sys

from harness import releases, servers, wine
from harness.processes import Failure, poll_until
from harness.releases import APP_NAME, MANIFEST_PATH, OBSOLETE_FILE
from harness.wine import windows_path

RUN_LIMIT = 180
DRIVE = "y:"
SLEEP_MARK = "sleep.txt"


def make_prefix(wine_exe, prefix, install):
    """A Wine prefix of its own at prefix, whose drive Y: is install; the environment that runs in it."""
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    subprocess.run([wine_exe, "wineboot", "--init"], env=env, capture_output=True, timeout=RUN_LIMIT, check=True)
    os.symlink(install, os.path.join(prefix, "dosdevices", DRIVE))
    return env


def stop_prefix(wine_exe, env):
    """Ends the wineserver of the driver's prefix, and with it every process still running there."""
    wineserver = os.path.join(os.path.dirname(wine_exe), "wineserver")
    subprocess.run([wineserver, "-k"], env=env, capture_output=True, timeout=60)


def start_sleeping_app(processes, wine_exe, env, install, started_as):
    """The application, with sleep.txt beside it, started as the Windows path started_as; once it runs."""
    releases.write_text(os.path.join(install, SLEEP_MARK), "")
    sleeping = os.path.join(install, "sleeping.txt")
    if os.path.exists(sleeping):
        os.remove(sleeping)
    app = processes.start([wine_exe, started_as], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    ran_as = poll_until(lambda: releases.read_text(sleeping), wine.LAUNCH_WAIT)
    if (ran_as or "").lower() != started_as.lower():
        raise Failure(f"the application started as {started_as} reports {ran_as!r}")
    return app


def ended_failures(app, started_as):
    try:
        app.wait(timeout=10)
        return []
    except subprocess.TimeoutExpired:
        return [f"the application started as {started_as} still runs"]


def closing_failures(result):
    lines = result.stdout.decode("utf-8", errors="replace").splitlines()
    if not any(line.startswith(f"progress\t18.0\tĐang đóng {APP_NAME} (pid ") for line in lines):
        return ["the running application was not found"]
    return []


def launched_in_failures(install, expected):
    ran_in = poll_until(lambda: releases.read_text(os.path.join(install, "launched.txt")), wine.LAUNCH_WAIT)
    return [] if (ran_in or "").lower() == expected.lower() else [f"the application ran in {ran_in!r}"]


def run(wine_exe, headless, app_exe, work, install, processes):
    """Failures of both runs."""
    ca, root, server = servers.start_site(processes, work, time_limit=3 * RUN_LIMIT)
    releases.lay_out_old_install(install, app_exe)
    env = make_prefix(wine_exe, os.path.join(work, "prefix"), install)
    try:
        ca_arguments = ["--ca-file", windows_path(os.path.join(ca, "ca.pem"))]
        drive_app = f"{DRIVE.upper()}\\{APP_NAME}"

        # 1. The application from Y:, the runner given the Z: path.
        releases.publish_release(root, server, app_exe, files_to_delete=(OBSOLETE_FILE, SLEEP_MARK))
        app = start_sleeping_app(processes, wine_exe, env, install, drive_app)
        result = subprocess.run([wine_exe, headless, "--manifest-url", server.url(MANIFEST_PATH), *ca_arguments,
                                 "--install-dir", windows_path(install)], env=env, capture_output=True,
                                timeout=RUN_LIMIT)
        failures = wine.update_run_failures(result, ["progress\t94.0\tGiải nén xong"])
        failures += closing_failures(result) + ended_failures(app, drive_app)
        failures += releases.update_failures(install, app_exe) + launched_in_failures(install, windows_path(install))

        # 2. The runner from Y:, the application from the Z: path; the package carries the runner.
        updater = os.path.join(install, wine.UPDATER_EXE)
        shutil.copy2(headless, updater)
        new_updater = releases.with_marker(headless, os.path.join(work, "new_updater.exe"))
        package = releases.publish_release(root, server, app_exe, files_to_delete=(SLEEP_MARK,),
                                           extra_entries=[(wine.UPDATER_EXE, new_updater)])
        launched = os.path.join(install, "launched.txt")
        if os.path.exists(launched):
            os.remove(launched)
        app_path = windows_path(os.path.join(install, APP_NAME))
        app = start_sleeping_app(processes, wine_exe, env, install, app_path)
        result = subprocess.run([wine_exe, f"{DRIVE.upper()}\\{wine.UPDATER_EXE}", "--manifest-url",
                                 server.url(MANIFEST_PATH), *ca_arguments], env=env, capture_output=True,
                                timeout=RUN_LIMIT)
        failures += wine.update_run_failures(result, ["progress\t94.0\tGiải nén xong"])
        failures += closing_failures(result) + ended_failures(app, app_path)
        failures += wine.replaced_updater_failures(install, package)
        return failures + launched_in_failures(install, f"{DRIVE.upper()}\\")
    finally:
        stop_prefix(wine_exe, env)


def main(wine_exe, headless, app_exe):
    return wine.run_driver("zento-wine-drive-",
                           lambda work, install, processes: run(wine_exe, headless, app_exe, work, install,
                                                                processes))

if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
