"""zento-release.exe keygen under Wine: an encrypted key pair with the password from the environment (read
as UTF-16 there) and an unencrypted one, each signing with the Linux minisign and verifying with it; an
existing key is not overwritten.

    python3 -m tests.windows.release_keygen WINE RELEASE_EXE
"""

import os
import subprocess
import sys
import tempfile

from harness.processes import Failure, check, report
from harness.terminal import run_on_terminal
from harness.wine import windows_path

RUN_LIMIT = 180
PASSWORD = "mật khẩu 42"
MINISIGN = "minisign"


def keygen(wine_exe, tool, directory, *arguments):
    # Wine takes the Unix environment in the locale's character set: UTF-8 here, whatever the caller's.
    env = dict(os.environ, LC_ALL="C.UTF-8", ZENTO_RELEASE_PASSWORD=PASSWORD)
    return subprocess.run([wine_exe, tool, "keygen", "--out", windows_path(directory), *arguments],
                          capture_output=True, stdin=subprocess.DEVNULL, env=env, timeout=RUN_LIMIT)


def check_signs_with_minisign(work, directory, password):
    message = os.path.join(work, "package.zip")
    with open(message, "wb") as out:
        out.write(b"the package\n")
    command = [MINISIGN, "-S", "-s", os.path.join(directory, "release.key"), "-m", message]
    run = run_on_terminal(command, [password] if password else [], timeout=RUN_LIMIT)
    check(run.code == 0, f"minisign -S failed with {directory}'s key: {run.output!r}")
    verified = subprocess.run([MINISIGN, "-V", "-q", "-p", os.path.join(directory, "release.pub"), "-m", message],
                              stdin=subprocess.DEVNULL, timeout=RUN_LIMIT)
    check(verified.returncode == 0, f"minisign -V does not verify with {directory}'s public key")


def run(wine_exe, tool, work):
    for name, arguments, password in (("encrypted", ["--password-env", "ZENTO_RELEASE_PASSWORD"], PASSWORD),
                                      ("unencrypted", ["--unencrypted"], None)):
        directory = os.path.join(work, name)
        made = keygen(wine_exe, tool, directory, *arguments)
        output = made.stdout.decode("utf-8", errors="replace")
        check(made.returncode == 0, f"keygen {name}: exit {made.returncode}: {made.stderr!r}")
        check(PASSWORD not in output, "keygen prints the password")
        with open(os.path.join(directory, "release.pub"), encoding="ascii") as text:
            line = text.read().splitlines()[1]
        check(f"-DZENTO_PACKAGE_KEYS={line}" in output.splitlines(), f"keygen {name} printed {output!r}")
        check_signs_with_minisign(work, directory, password)
    again = keygen(wine_exe, tool, os.path.join(work, "unencrypted"), "--unencrypted")
    check(again.returncode == 1 and b"is never overwritten" in again.stderr, f"a second keygen: {again.stderr!r}")


def main(wine_exe, tool):
    with tempfile.TemporaryDirectory(prefix="zento-wine-keygen-") as work:
        try:
            run(wine_exe, tool, work)
        except Failure as failure:
            return report([str(failure)])
    return report([])


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
