"""One whole update run of the Windows headless runner under Wine, against nginx on 127.0.0.1 with a test
CA: an untrusted server refused; then the manifest, a read-only obsolete file removed, the package downloaded and extracted into an
installation folder whose path has spaces, and the extracted application started there.

usage: headless_e2e.py WINE HEADLESS_EXE APP_EXE SERVERS_DIR

APP_EXE is the platform tests' child program: started without arguments it writes its working directory
into launched.txt there, which shows that the application was started, and where.
"""

import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import zipfile

RUN_LIMIT = 180
WAIT_LIMIT = 30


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


def make_site(root, app_exe):
    package = os.path.join(root, "packages", "zento-2.0.zip")
    os.makedirs(os.path.dirname(package))
    with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.write(app_exe, "Zento.exe")
        archive.writestr("data/readme.txt", "phiên bản mới\n")
    return package


def write_manifest(root, port):
    manifest = {"success": True, "version": {
        "exe_link": f"https://127.0.0.1:{port}/packages/zento-2.0.zip",
        "exe_filename": "Zento.exe",
        "files_to_delete": ["old plugin.dll"]}}
    path = os.path.join(root, "versions", "latest", "id", "12")
    os.makedirs(os.path.dirname(path))
    with open(path, "w") as out:
        json.dump(manifest, out)


def main(wine, headless, app_exe, servers):
    work = tempfile.mkdtemp(prefix="zento-wine-e2e-")
    server = None
    failures = []
    try:
        subprocess.run([sys.executable, os.path.join(servers, "test_ca.py"), os.path.join(work, "ca")],
                       check=True, capture_output=True)
        root = os.path.join(work, "site")
        package = make_site(root, app_exe)
        server_dir = os.path.join(work, "nginx")
        os.makedirs(server_dir)
        ca = os.path.join(work, "ca")
        server = subprocess.Popen([sys.executable, os.path.join(servers, "nginx_server.py"), server_dir, root,
                                   os.path.join(ca, "localhost.pem"), os.path.join(ca, "localhost.key"),
                                   str(RUN_LIMIT + WAIT_LIMIT)])
        port_file = os.path.join(server_dir, "port")
        if not wait_for(lambda: os.path.exists(port_file), WAIT_LIMIT):
            raise RuntimeError("nginx did not start")
        port = int(open(port_file).read())
        write_manifest(root, port)

        install = os.path.join(work, "install dir", "Zento app")
        os.makedirs(install)
        obsolete = os.path.join(install, "old plugin.dll")
        with open(obsolete, "w") as out:
            out.write("old")
        os.chmod(obsolete, stat.S_IRUSR)  # Wine shows it with the read-only attribute

        def run_update(*ca_arguments):
            return subprocess.run([wine, headless, "--manifest-url",
                                   f"https://127.0.0.1:{port}/versions/latest/id/12", *ca_arguments,
                                   "--install-dir", windows_path(install)], capture_output=True, timeout=RUN_LIMIT)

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
        if os.path.exists(obsolete):
            failures.append("the read-only obsolete file is still there")
        with zipfile.ZipFile(package) as archive:
            if open(os.path.join(install, "Zento.exe"), "rb").read() != archive.read("Zento.exe"):
                failures.append("Zento.exe was not extracted whole")
        if open(os.path.join(install, "data", "readme.txt"), encoding="utf-8").read() != "phiên bản mới\n":
            failures.append("data/readme.txt was not extracted")
        launched = os.path.join(install, "launched.txt")
        if not wait_for(lambda: os.path.exists(launched) and os.path.getsize(launched) > 0, WAIT_LIMIT):
            failures.append("the application was not started")
        elif open(launched, encoding="utf-8").read().lower() != windows_path(install).lower():
            failures.append(f"the application ran in {open(launched, encoding='utf-8').read()!r}")
    finally:
        if server is not None:
            server.send_signal(signal.SIGTERM)
            try:
                server.wait(10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
