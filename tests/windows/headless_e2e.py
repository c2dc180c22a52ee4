"""One whole update run of the Windows headless runner under Wine, against nginx on 127.0.0.1 with a test
CA: an untrusted server refused; then the manifest, a read-only obsolete file removed, the package downloaded
and extracted into an installation folder whose path has spaces and Vietnamese letters (given on the command
line, which the runner reads as UTF-16), and the extracted application started there.

    python3 -m tests.windows.headless_e2e WINE HEADLESS_EXE APP_EXE

APP_EXE is the platform tests' child program (see tests/support/wine.py).
"""

import os
import shutil
import subprocess
import sys
import tempfile

from tests.support import releases, servers, wine
from tests.support.processes import report
from tests.support.releases import MANIFEST_PATH
from tests.support.wine import windows_path

RUN_LIMIT = 180


def run(wine_exe, headless, app_exe, work, install, processes):
    """Failures of the run."""
    ca = os.path.join(work, "ca")
    servers.make_ca(ca)
    root = os.path.join(work, "site")
    server = servers.start_nginx(processes, os.path.join(work, "nginx"), root, ca,
                                 time_limit=RUN_LIMIT + wine.LAUNCH_WAIT)
    package = releases.publish_release(root, server, app_exe)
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

    result = run_update("--ca-file", windows_path(os.path.join(ca, "ca.pem")))
    output = result.stdout.decode("utf-8", errors="replace")
    lines = output.splitlines()
    print(output)
    if result.returncode != 0 or not lines or lines[-1] != "finished":
        failures.append(f"the run ended with {result.returncode}: {lines[-1:] or result.stderr!r}")
    for expected in ("progress\t34.0\tĐã xóa 1 file cũ", "progress\t94.0\tGiải nén xong",
                     "progress\t98.0\tĐang mở Zento.exe...", "progress\t100.0\tCập nhật hoàn tất"):
        if expected not in lines:
            failures.append(f"no status {expected!r}")
    return failures + releases.update_failures(install, package) + wine.launch_failures(install)


def main(wine_exe, headless, app_exe):
    work = tempfile.mkdtemp(prefix="zento-wine-e2e-")
    install = os.path.join(work, "install dir", "Thư mục cập nhật")
    try:
        failures = wine.failures_of_run(lambda processes: run(wine_exe, headless, app_exe, work, install, processes),
                                        install)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return report(failures)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
