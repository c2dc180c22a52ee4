"""The differential update under Wine: a pair's release B packed by zento-release.exe against A, served by
nginx on 127.0.0.1, and the Windows headless runner updating a copy of A by the index and another copy by
the full path (the manifest without the index link): both leave the same tree, the differential one having
fetched less than the package.

    python3 -m tests.windows.differential_wine WINE RELEASE_EXE HEADLESS_EXE APP_EXE PAIRS_DIR [STAGE_DIR]

The pair is harness/release_pairs.py's small one, made once into PAIRS_DIR; with STAGE_DIR (the extraction
benchmark's tree, bench/make_extract_package.py) the bench tree with 20 of its files changed. APP_EXE is the
platform tests' child program (see harness/wine.py); the launched.txt it writes is left out of the trees.
"""

import os
import sys

from harness import release_pairs, servers, wine
from harness.pair_release import (FULL_MANIFEST_PATH, PackedRelease, bytes_sent, install_copy, run_headless,
                                  settled_requests, tree, tree_difference)
from harness.releases import MANIFEST_PATH
from harness.wine import windows_path

COMPARING = "Đang kiểm tra file đã cài..."


def run(wine_exe, tool, headless, app_exe, pairs, stage, work, processes):
    pair = release_pairs.tree_pair(pairs, stage) if stage else release_pairs.small_pair(pairs)
    ca, root, server = servers.start_site(processes, work)
    packed = PackedRelease(tool, os.path.join(work, "pack"), pair, app_exe, server.url, wrapper=[wine_exe],
                           path_arg=windows_path)
    if packed.index is None:
        return ["pack wrote no index"]
    packed.publish(root)
    ca_file = windows_path(os.path.join(ca, "ca.pem"))
    failures, trees, fetched = [], {}, {}
    for name, path in (("full", FULL_MANIFEST_PATH), ("differential", MANIFEST_PATH)):
        install = install_copy(pair.a, os.path.join(work, "install-" + name), app_exe)
        before = len(settled_requests(server))
        code, lines = run_headless(headless, server.url(path), ca_file, install, wrapper=[wine_exe],
                                   install_arg=windows_path(install))
        if code != 0 or lines[-1] != "finished":
            failures.append(f"the {name} run failed ({code}): {lines[-6:]}")
        if (COMPARING in "\n".join(lines)) != (name == "differential"):
            failures.append(f"the {name} run {'did not compare' if name == 'differential' else 'compared'} "
                            "the installed files")
        fetched[name] = bytes_sent(settled_requests(server, before + 2)[before:])
        failures += wine.launch_failures(install)
        trees[name] = tree(install, skip=("launched.txt",))
    print(f"fetched: {fetched}; package {os.path.getsize(packed.package)} bytes")
    difference = tree_difference(trees["differential"], trees["full"])
    if difference:
        failures.append(f"the differential update left another tree than the full path: {difference}")
    if fetched["differential"] >= os.path.getsize(packed.package):
        failures.append(f"the differential update fetched {fetched['differential']} bytes, no fewer than the "
                        "package's")
    return failures


def main(wine_exe, tool, headless, app_exe, pairs, stage=None):
    return wine.run_driver("zento-wine-differential-",
                           lambda work, _install, processes: run(wine_exe, tool, headless, app_exe, pairs, stage,
                                                                 work, processes))


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
