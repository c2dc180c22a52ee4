"""Whole update runs of the Windows headless runner under Wine, against nginx on 127.0.0.1 with a test CA:
an untrusted server refused; then the manifest, a read-only obsolete file removed, the package downloaded
and extracted into an installation folder whose path has spaces and Vietnamese letters (given on the command
line, which the runner reads as UTF-16; the entries that Windows would take for devices or trim to another
file's name skipped), and the extracted application started there. Then the runner as zento_updater.exe of
that folder, run from there: a package that carries zento_updater.exe (and a file under the name it is moved
aside to) replaces it; the next run, whose manifest lists zento_updater.exe, removes it and what the run
before moved aside.

    python3 -m tests.windows.headless_e2e WINE HEADLESS_EXE APP_EXE

APP_EXE is the platform tests' child program (see harness/wine.py).
"""

import os
import shutil
import subprocess
import sys

from harness import releases, servers, wine
from harness.releases import MANIFEST_PATH
from harness.wine import windows_path

RUN_LIMIT = 180
# Entries that Windows would take for devices, or trim to the name of another entry (README.txt,
# data/strings_vi.txt) and so overwrite it: skipped, each still counted.
RESERVED_ENTRIES = ("README.txt.", "data/strings_vi.txt ", "nul.txt", "COM1.dll", "lpt3", "con/x.txt")
# Zento.exe, the new files and the entries above.
ENTRY_COUNT = 1 + len(releases.NEW_FILES) + len(RESERVED_ENTRIES)


def reserved_entry_failures(install):
    left = [name for name in ("nul.txt", "COM1.dll", "lpt3", "con") if os.path.lexists(os.path.join(install, name))]
    return [f"entries with reserved names were written: {left}"] if left else []


def self_replacement_failures(wine_exe, headless, app_exe, work, install, root, server, ca_arguments):
    """The runner as zento_updater.exe of install: replaced by a package, then listed as obsolete."""
    updater = os.path.join(install, wine.UPDATER_EXE)
    shutil.copy2(headless, updater)
    new_updater = releases.with_marker(headless, os.path.join(work, "new_updater.exe"))
    # Under the name that the running updater is moved aside to: written, not kept from being written.
    aside_name = wine.UPDATER_EXE + ".1.old"
    aside_entry = os.path.join(work, "aside.txt")
    releases.write_text(aside_entry, "a file named like a moved copy\n")
    package = releases.publish_release(root, server, app_exe, files_to_delete=(),
                                       extra_entries=[(wine.UPDATER_EXE, new_updater), (aside_name, aside_entry)])

    def run_installed():
        return subprocess.run([wine_exe, updater, "--manifest-url", server.url(MANIFEST_PATH), *ca_arguments],
                              capture_output=True, timeout=RUN_LIMIT)

    failures = wine.update_run_failures(run_installed(), ["progress\t94.0\tGiải nén xong"])
    failures += wine.replaced_updater_failures(install, package)
    if releases.read_text(os.path.join(install, aside_name)) != releases.read_text(aside_entry):
        failures.append(f"the package's {aside_name} was not written")
    left_by_first = wine.moved_aside_copies(install, wine.UPDATER_EXE)
    releases.publish_release(root, server, app_exe, files_to_delete=(wine.UPDATER_EXE,))
    failures += wine.update_run_failures(run_installed(), ["progress\t34.0\tĐã xóa 1 file cũ"])
    if os.path.lexists(updater):
        failures.append(f"{wine.UPDATER_EXE} is still there")
    left = wine.moved_aside_copies(install, wine.UPDATER_EXE)
    print("copies moved aside by the first run:", left_by_first, "left after the second:", left)
    original = releases.read_bytes(headless)
    if any(releases.read_bytes(os.path.join(install, name)) == original for name in left):
        failures.append(f"the copy that the first run moved aside was not removed by the second: {left}")
    return failures


def run(wine_exe, headless, app_exe, work, install, processes):
    """Failures of the runs."""
    ca, root, server = servers.start_site(processes, work, time_limit=2 * RUN_LIMIT)
    trimmed = os.path.join(work, "trimmed.txt")
    releases.write_text(trimmed, "an entry that must not replace another\n")
    releases.publish_release(root, server, app_exe, extra_entries=[(name, trimmed) for name in RESERVED_ENTRIES])
    releases.lay_out_old_install(install)

    def run_update(*ca_arguments):
        return subprocess.run([wine_exe, headless, "--manifest-url", server.url(MANIFEST_PATH), *ca_arguments,
                               "--install-dir", windows_path(install)], capture_output=True, timeout=RUN_LIMIT)

    failures = []
    # Without the test CA the server is not trusted: the embedded roots alone are used, never the
    # system's store (which Wine's Schannel would not even check).
    untrusted = run_update().stdout.decode("utf-8", errors="replace").splitlines()
    print("without the test CA:", untrusted[-1:])
    if not untrusted or not untrusted[-1].startswith("failed\tKhông kết nối được máy chủ: "):
        failures.append(f"an untrusted server was accepted: {untrusted[-1:]}")

    ca_arguments = ("--ca-file", windows_path(os.path.join(ca, "ca.pem")))
    failures += wine.update_run_failures(
        run_update(*ca_arguments),
        ["progress\t34.0\tĐã xóa 1 file cũ", f"progress\t94.0\tĐang giải nén... {ENTRY_COUNT}/{ENTRY_COUNT}",
         "progress\t94.0\tGiải nén xong", "progress\t98.0\tĐang mở Zento.exe...",
         "progress\t100.0\tCập nhật hoàn tất"])
    failures += releases.update_failures(install, app_exe) + reserved_entry_failures(install)
    failures += wine.launch_failures(install)
    return failures + self_replacement_failures(wine_exe, headless, app_exe, work, install, root, server,
                                                ca_arguments)


def main(wine_exe, headless, app_exe):
    return wine.run_driver("zento-wine-e2e-",
                           lambda work, install, processes: run(wine_exe, headless, app_exe, work, install,
                                                                processes),
                           install=("install dir", "Thư mục cập nhật"))

if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
