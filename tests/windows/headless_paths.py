"""A whole update run of the Windows headless runner under Wine into an installation folder that holds a
link to a folder beside it, with a package entry whose path is 300 characters long (beyond MAX_PATH, which
Wine does not enforce: this shows the extended-length paths working through every call of the run).

Wine 8 makes no links of its own (CreateSymbolicLinkW answers success and makes nothing, junctions are not
supported); the link here is a Linux symbolic link to a directory, which Wine lists as a reparse point. The
package writes below it and the manifest deletes through it: nothing outside the folder may change.

    python3 -m tests.windows.headless_paths WINE HEADLESS_EXE APP_EXE
"""

import os
import subprocess
import sys

from harness import releases, servers, wine
from harness.releases import MANIFEST_PATH, OBSOLETE_FILE, PACKAGE_PATH
from harness.wine import windows_path

RUN_LIMIT = 180
LINK = "addons"
# Three levels of 96 characters, their separators and a file name: 300 characters.
LONG_ENTRY = "/".join(c * 96 for c in "abc") + "/long name.txt"
LONG_TEXT = "an entry far below MAX_PATH\n"


def run(wine_exe, headless, app_exe, work, install, outside, processes):
    """Failures of the run."""
    ca, root, server = servers.start_site(processes, work, time_limit=RUN_LIMIT + wine.LAUNCH_WAIT)
    sources = os.path.join(work, "sources")
    releases.write_text(os.path.join(sources, "long.txt"), LONG_TEXT)
    releases.write_text(os.path.join(sources, "evil.dll"), "written through the link\n")
    package = releases.served_path(root, PACKAGE_PATH)
    releases.write_package(package, app_exe, [(LONG_ENTRY, os.path.join(sources, "long.txt")),
                                              (f"{LINK}/evil.dll", os.path.join(sources, "evil.dll")),
                                              (f"{LINK}/new/evil.dll", os.path.join(sources, "evil.dll"))])
    releases.write_text(releases.served_path(root, MANIFEST_PATH),
                        releases.manifest(server.url(PACKAGE_PATH),
                                          files_to_delete=(OBSOLETE_FILE, f"{LINK}/kept.dll", f"{LINK}\\kept.dll")))
    releases.lay_out_old_install(install)
    releases.write_text(os.path.join(outside, "kept.dll"), "outside the installation folder\n")
    os.symlink(outside, os.path.join(install, LINK))
    outside_before = releases.snapshot(outside, folders=True)

    result = subprocess.run([wine_exe, headless, "--manifest-url", server.url(MANIFEST_PATH),
                             "--ca-file", windows_path(os.path.join(ca, "ca.pem")),
                             "--install-dir", windows_path(install)], capture_output=True, timeout=RUN_LIMIT)
    # The obsolete file counts; the two names through the link do not. Every entry counts.
    failures = wine.update_run_failures(result, ["progress\t34.0\tĐã xóa 1 file cũ",
                                                 "progress\t94.0\tĐang giải nén... 8/8",
                                                 "progress\t94.0\tGiải nén xong"])
    if len(windows_path(os.path.join(install, LONG_ENTRY))) < 300:
        failures.append("the long entry's path is shorter than 300 characters")
    if releases.read_text(os.path.join(install, *LONG_ENTRY.split("/"))) != LONG_TEXT:
        failures.append("the 300-character entry was not extracted")
    outside_after = releases.snapshot(outside, folders=True)
    if outside_after != outside_before:
        failures.append(f"the folder outside changed: {outside_after} instead of {outside_before}")
    if not os.path.islink(os.path.join(install, LINK)):
        failures.append("the link in the installation folder is gone")
    return failures + releases.update_failures(install, app_exe) + wine.launch_failures(install)


def main(wine_exe, headless, app_exe):
    return wine.run_driver("zento-wine-paths-",
                           lambda work, install, processes: run(wine_exe, headless, app_exe, work, install,
                                                                os.path.join(work, "outside"), processes))

if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
