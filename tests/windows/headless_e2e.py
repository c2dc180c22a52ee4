"""One whole update run of the Windows headless runner under Wine, against nginx on 127.0.0.1 with a test
CA: an untrusted server refused; then the manifest, a read-only obsolete file removed, the package downloaded
and extracted into an installation folder whose path has spaces, and the extracted application started there.

usage: headless_e2e.py WINE HEADLESS_EXE APP_EXE SERVERS_DIR

APP_EXE is the platform tests' child program (see wine_update_run.py).
"""

import os
import shutil
import subprocess
import sys
import tempfile

import wine_update_run as run_support
from wine_update_run import MANIFEST_PATH, WAIT_LIMIT, windows_path

RUN_LIMIT = 180


def main(wine, headless, app_exe, servers):
    work = tempfile.mkdtemp(prefix="zento-wine-e2e-")
    server = None
    install = os.path.join(work, "install dir", "Zento app")
    failures = []
    try:
        ca = os.path.join(work, "ca")
        run_support.make_ca(servers, ca)
        root = os.path.join(work, "site")
        package = run_support.make_site(root, app_exe)
        server = run_support.Nginx(servers, os.path.join(work, "nginx"), root, ca, RUN_LIMIT + WAIT_LIMIT)
        run_support.write_manifest(root, server.port)
        run_support.lay_out_install(install)

        def run_update(*ca_arguments):
            return subprocess.run([wine, headless, "--manifest-url", f"https://127.0.0.1:{server.port}{MANIFEST_PATH}",
                                   *ca_arguments, "--install-dir", windows_path(install)], capture_output=True,
                                  timeout=RUN_LIMIT)

        # Without the test CA the server is not trusted: the embedded roots alone are used, never the
        # system's store (which Wine's Schannel would not even check).
        untrusted = run_update().stdout.decode("utf-8", errors="replace").splitlines()
        print("without the test CA:", untrusted[-1:])
        if not untrusted or not untrusted[-1].startswith("failed\tKhông kết nối được máy chủ: "):
            failures.append(f"an untrusted server was accepted: {untrusted[-1:]}")

        run = run_update("--ca-file", windows_path(os.path.join(ca, "ca.pem")))
        output = run.stdout.decode("utf-8", errors="replace")
        lines = output.splitlines()
        print(output)
        if run.returncode != 0 or not lines or lines[-1] != "finished":
            failures.append(f"the run ended with {run.returncode}: {lines[-1:] or run.stderr!r}")
        for expected in ("progress\t34.0\tĐã xóa 1 file cũ", "progress\t94.0\tGiải nén xong",
                         "progress\t98.0\tĐang mở Zento.exe...", "progress\t100.0\tCập nhật hoàn tất"):
            if expected not in lines:
                failures.append(f"no status {expected!r}")
        failures += run_support.check_updated(install, package)
    finally:
        run_support.end_started_app(install)
        if server is not None:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)
    return run_support.report(failures)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
