"""zento-release.exe under Wine: keygen makes a key pair, pack packs version 2.0 against version 1.0 with it
(and refuses a release holding a device name, naming it), verify accepts the package by the public key,
minisign verifies the signature too, and the Windows headless runner installs the package from nginx on
127.0.0.1 into a folder of Vietnamese letters and starts the application there.

    python3 -m tests.windows.release_tool_wine WINE RELEASE_EXE HEADLESS_EXE APP_EXE

APP_EXE is the platform tests' child program (see harness/wine.py).
"""

import os
import subprocess
import sys

from harness import release_tool, releases, servers, signing, wine
from harness.releases import APP_NAME, MANIFEST_PATH, PACKAGE_PATH
from harness.wine import windows_path

RUN_LIMIT = 180
# A name of the release that the Windows updater could not write.
DEVICE_NAME = "data/aux.txt"
VIETNAMESE_FILE = "Tài liệu/Hướng dẫn.txt"


def tool_failures(result, what):
    print(f"{what}: {result}")
    return [] if result.code == 0 else [f"{what} failed: {result}"]


def run(wine_exe, tool, headless, app_exe, work, install, processes):
    def under_wine(*arguments):
        return release_tool.run([wine_exe, tool, *arguments], limit=RUN_LIMIT)

    keys = os.path.join(work, "keys")
    failures = tool_failures(under_wine("keygen", "--out", windows_path(keys), "--unencrypted"), "keygen")
    public = os.path.join(keys, "release.pub")
    release, previous = os.path.join(work, "release"), os.path.join(work, "previous")
    releases.lay_out_release(release, app_exe)
    releases.write_text(os.path.join(release, VIETNAMESE_FILE), "Xin chào\n")
    releases.lay_out_previous_release(previous)

    ca, root, server = servers.start_site(processes, work, time_limit=3 * RUN_LIMIT)
    out = os.path.join(work, "out")
    pack = ["pack", "--new", windows_path(release), "--url", server.url(PACKAGE_PATH), "--exe", APP_NAME,
            "--previous", windows_path(previous), "--key", windows_path(os.path.join(keys, "release.key")),
            "--out", windows_path(out)]

    releases.write_text(os.path.join(release, DEVICE_NAME), "a device on Windows\n")
    refused = under_wine(*pack)
    print("with a device name:", refused)
    if refused.code == 0 or DEVICE_NAME not in refused.output.replace("\\", "/"):
        failures.append(f"{DEVICE_NAME} was not refused by name: {refused}")
    if os.path.exists(os.path.join(out, "manifest.json")):
        failures.append("the refused pack wrote a manifest")
    os.remove(os.path.join(release, DEVICE_NAME))

    failures += tool_failures(under_wine(*pack), "pack")
    package, manifest = os.path.join(out, os.path.basename(PACKAGE_PATH)), os.path.join(out, "manifest.json")
    failures += tool_failures(under_wine("verify", "--manifest", windows_path(manifest), "--package",
                                         windows_path(package), "--key", windows_path(public)), "verify")
    if failures:
        return failures
    document = release_tool.read_manifest(manifest)
    signature = package + ".minisig"
    releases.write_text(signature, release_tool.signature_text(document))
    failures += tool_failures(release_tool.run([signing.MINISIGN, "-V", "-p", public, "-m", package, "-x",
                                                signature]), "minisign -V")

    os.makedirs(os.path.dirname(releases.served_path(root, PACKAGE_PATH)))
    os.replace(package, releases.served_path(root, PACKAGE_PATH))
    releases.write_text(releases.served_path(root, MANIFEST_PATH), releases.read_text(manifest))
    releases.lay_out_old_install(install)
    result = subprocess.run([wine_exe, headless, "--manifest-url", server.url(MANIFEST_PATH), "--ca-file",
                             windows_path(os.path.join(ca, "ca.pem")), "--install-dir", windows_path(install)],
                            capture_output=True, timeout=RUN_LIMIT)
    failures += wine.update_run_failures(result, ["progress\t34.0\tĐã xóa 1 file cũ", "progress\t94.0\tGiải nén xong"])
    failures += releases.update_failures(install, app_exe)
    if releases.read_text(os.path.join(install, VIETNAMESE_FILE)) != "Xin chào\n":
        failures.append(f"{VIETNAMESE_FILE} was not installed")
    return failures + wine.launch_failures(install)


def main(wine_exe, tool, headless, app_exe):
    return wine.run_driver("zento-wine-release-",
                           lambda work, install, processes: run(wine_exe, tool, headless, app_exe, work, install,
                                                                processes),
                           install=("Thư mục cài đặt",))

if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
