"""The updater's version resource, read under Wine through the version API as Explorer's Details tab reads
it, carries the version and the commit that `zento-release.exe --version` and `zento-headless.exe --version`
print: the fixed versions 1.0.0.0, FileVersion "1.0.0", ProductVersion "1.0.0 (<commit>)" and SourceCommit
"<commit>", the commit being the source folder's.

    python3 -m tests.windows.version_resource WINE PROBE UPDATER RELEASE HEADLESS SOURCE
"""

import os
import subprocess
import sys

from harness import source
from harness.processes import report
from harness.wine import windows_path

RUN_LIMIT = 60


def output_of(wine, *arguments):
    result = subprocess.run([wine, *arguments], stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_LIMIT,
                            env=dict(os.environ, WINEDEBUG="-all"))
    return result.returncode, result.stdout.decode("utf-8").replace("\r\n", "\n"), result.stderr.decode("utf-8")


def main(wine, probe, updater, release, headless, source_dir):
    commit = source.commit_of(source_dir)
    failures = []
    code, out, err = output_of(wine, probe, windows_path(updater))
    print(out, end="")
    expected = {"FixedFileVersion": "1.0.0.0", "FixedProductVersion": "1.0.0.0", "FileVersion": "1.0.0",
                "ProductVersion": f"1.0.0 ({commit})", "SourceCommit": commit}
    found = dict(line.split("=", 1) for line in out.splitlines())
    if code != 0 or found != expected:
        failures.append(f"the version resource holds {found} (exit {code}: {err!r}), not {expected}")
    for exe, name in ((release, "zento-release"), (headless, "zento-headless")):
        code, out, err = output_of(wine, exe, "--version")
        print(out, end="")
        if code != 0 or out != f"{name} {found.get('ProductVersion')}\n":
            failures.append(f"{name} --version prints {out!r} (exit {code}: {err!r}), not the product version "
                            f"{found.get('ProductVersion')!r} after its name")
    return report(failures)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
