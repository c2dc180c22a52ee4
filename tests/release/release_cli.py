"""zento-release pack and verify run as the program they are: exit codes, the times that SOURCE_DATE_EPOCH
sets, a refusal that leaves the output folder as it was, and what verify prints.

    python3 -m tests.release.release_cli CASE --tool EXE
"""

import os
import subprocess
import sys
import zipfile

from harness.cases import cases_of, main_of
from harness.processes import check

URL = "https://updates.example/dl/zento-2.0.zip"


def run(options, *arguments, env=None):
    return subprocess.run([options.tool, *arguments], capture_output=True, text=True, timeout=120,
                          env={**os.environ, **(env or {})})


def make_tree(root, files):
    for name, contents in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(contents)


def pack(options, work, out, *extra, env=None):
    return run(options, "pack", "--new", os.path.join(work, "new"), "--url", URL, "--out", out, *extra, env=env)


def case_usage(options, _processes, work):
    for arguments in ([], ["unpack"], ["pack", "--new"], ["pack", "--new", "a", "--url", URL, "--out", "o",
                                                          "--method", "lzma"], ["verify", "--manifest", "m"]):
        result = run(options, *arguments)
        check(result.returncode == 2, f"{arguments}: exit {result.returncode}, not 2")
        check("usage: zento-release" in result.stderr, f"{arguments}: no usage in {result.stderr!r}")


def case_source_date_epoch(options, _processes, work):
    make_tree(os.path.join(work, "new"), {"Zento.exe": "MZ" * 100, "docs/đọc.txt": "một hai ba\n" * 50})
    times = {}
    for label, value in (("fixed", None), ("epoch", "1709214331")):
        env = {"SOURCE_DATE_EPOCH": value} if value else {}
        if not value:
            os.environ.pop("SOURCE_DATE_EPOCH", None)
        result = pack(options, work, os.path.join(work, label), "--method", "deflate", env=env)
        check(result.returncode == 0, f"{label}: {result.stderr}")
        with zipfile.ZipFile(os.path.join(work, label, "zento-2.0.zip")) as archive:
            check(archive.testzip() is None, f"{label}: a bad entry")
            times[label] = {info.date_time for info in archive.infolist()}
    check(times["fixed"] == {(1980, 1, 1, 0, 0, 0)}, f"without SOURCE_DATE_EPOCH: {times['fixed']}")
    check(times["epoch"] == {(2024, 2, 29, 13, 45, 30)}, f"with SOURCE_DATE_EPOCH: {times['epoch']}")
    result = pack(options, work, os.path.join(work, "bad"), env={"SOURCE_DATE_EPOCH": "yesterday"})
    check(result.returncode == 1 and "SOURCE_DATE_EPOCH" in result.stderr, f"a bad epoch: {result.stderr}")
    check(not os.path.exists(os.path.join(work, "bad")), "a bad epoch wrote the output folder")


def case_refusal_writes_nothing(options, _processes, work):
    make_tree(os.path.join(work, "new"), {"Zento.exe": "MZ", "COM1.dll": "x", "Data": "x", "data/x.txt": "x"})
    out = os.path.join(work, "out")
    make_tree(out, {"manifest.json": "the last release's"})
    result = pack(options, work, out)
    check(result.returncode == 1, f"exit {result.returncode}: {result.stderr}")
    for path in ("COM1.dll", "Data, data"):
        check(path in result.stderr, f"{path} not named in {result.stderr!r}")
    check(os.listdir(out) == ["manifest.json"], f"the output folder holds {os.listdir(out)}")


def case_pack_and_verify(options, _processes, work):
    make_tree(os.path.join(work, "new"), {"Zento.exe": "MZ" * 1000, "lib/a.dll": "a" * 5000})
    out = os.path.join(work, "out")
    result = pack(options, work, out)
    check(result.returncode == 0, result.stderr)
    check("files:     3\n" in result.stdout and "\nrelease:   product:zento number:1\n" in result.stdout, result.stdout)
    result = run(options, "verify", "--manifest", os.path.join(out, "manifest.json"), "--package",
                 os.path.join(out, "zento-2.0.zip"))
    check(result.returncode == 0, result.stderr)
    check(result.stdout == "signature: not checked (no --key)\nwrite: .zento-installed-release (23 bytes)\n"
          "write: Zento.exe (2000 bytes)\nwrite: lib/a.dll (5000 bytes)\nstart: Zento.exe\n"
          "release: product:zento number:1 (unchecked)\n"
          "index: " + os.path.join(out, "zento-2.0.zip.index") + ", 3 entries, 0 of them in 0 chunks (unchecked)\n",
          repr(result.stdout))


CASES = cases_of(globals())


def main():
    return main_of(CASES, "zento-release-", ["--tool"])


if __name__ == "__main__":
    sys.exit(main())
