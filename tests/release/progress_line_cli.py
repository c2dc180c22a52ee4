"""zento-release's progress line: drawn on a pseudo-terminal through each phase of a pack of 2,000 files and of
a verification, the summary after it on a clean line; nothing of it through pipes or with --quiet; and Ctrl+C
in each phase of a pack leaving the output folder as it was, the line cleared.

    python3 -m tests.release.progress_line_cli CASE --tool EXE
"""

import os
import random
import re
import subprocess
import sys

from harness import terminal
from harness.cases import cases_of, main_of
from harness.processes import check
from harness.releases import snapshot

URL = "https://updates.example/dl/zento-2.0.zip"
FILES = 2000
# pack adds the release's statement file to what the folder holds.
STATEMENT = b"product:zento number:1\n"
PACKED = FILES + 1
LIMIT = 300
CLEAR = b"\r\x1b[K"
# A pack's phases as the line names them, in the order they come.
PHASES = [b"scanning", b"compressing", b"signing", b"reading back"]


def make_tree(root, files=FILES, large=0):
    """files small files of words (so that they compress) in 20 folders, Zento.exe among them, and one file
    of large random bytes when asked."""
    words = [b"m\xe1\xbb\x99t", b"hai", b"ba", b"b\xe1\xbb\x91n", b"n\xc4\x83m", b"s\xc3\xa1u"]
    rng = random.Random(7)
    for index in range(files):
        name = "Zento.exe" if index == 0 else f"lib{index % 20}/file{index}.dat"
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b" ".join(rng.choice(words) for _ in range(600 + index % 400)))
    if large:
        with open(os.path.join(root, "data.bin"), "wb") as f:
            f.write(rng.randbytes(large))


def key_pair(options, work):
    keys = os.path.join(work, "keys")
    subprocess.run([options.tool, "keygen", "--out", keys, "--unencrypted"], check=True, capture_output=True,
                   timeout=LIMIT)
    return os.path.join(keys, "release.key"), os.path.join(keys, "release.pub")


def pack_command(options, work, out, *extra):
    return [options.tool, "pack", "--new", os.path.join(work, "new"), "--url", URL, "--out", out, *extra]


def after_line(output):
    """What the terminal shows after the progress line was last cleared."""
    check(CLEAR in output, f"the line was never cleared: {output[-2000:]!r}")
    return output[output.rindex(CLEAR) + len(CLEAR):]


def summary(out, files, bytes_in, key_id):
    """The summary a pack prints, its figures from the package written."""
    bytes_out = os.path.getsize(os.path.join(out, "zento-2.0.zip"))
    return (f"package:   {out}/zento-2.0.zip\n"
            f"files:     {files}\n"
            f"bytes in:  {bytes_in}\n"
            f"bytes out: {bytes_out}\n"
            f"ratio:     {bytes_out / bytes_in:.3f}\n"
            "deletions: 0\n"
            f"key id:    {key_id}\n"
            "release:   product:zento number:1\n")


def tree_bytes(root):
    return sum(os.path.getsize(os.path.join(folder, name)) for folder, _, names in os.walk(root) for name in names)


def case_terminal_shows_each_phase(options, _processes, work):
    make_tree(os.path.join(work, "new"))
    secret, public = key_pair(options, work)
    out = os.path.join(work, "out")
    run = terminal.run_on_terminal(pack_command(options, work, out, "--key", secret), [], LIMIT)
    check(run.code == 0, f"exit {run.code}: {run.output[-3000:]!r}")
    # Each drawing: a carriage return, the phase's name, then its figures or the erase to the line's end.
    shown = re.findall(rb"\r([a-z ]+?)(?:  |\x1b\[K)", run.output)
    seen = [phase for at, phase in enumerate(shown) if at == 0 or shown[at - 1] != phase]
    check(seen == PHASES, f"the phases drawn: {seen}")
    check(re.search(rb"\rcompressing  [0-9]+/2001 files  [0-9]+\.[0-9]/[0-9]+\.[0-9] MB", run.output),
          f"no count of the files compressed: {run.output[:3000]!r}")
    check(re.search(rb"\rreading back  [0-9]+/2001 files", run.output), "no count of the files read back")
    key_id = re.search(rb"key id:    ([0-9A-F]+)", run.output).group(1).decode()
    expected = summary(out, PACKED, tree_bytes(os.path.join(work, "new")) + len(STATEMENT), key_id).replace("\n", "\r\n")
    made_by = after_line(run.output).decode("utf-8").split("made by:")
    check(made_by[0] == expected, f"after the line: {after_line(run.output)!r}, not {expected!r}")

    verified = terminal.run_on_terminal([options.tool, "verify", "--manifest", os.path.join(out, "manifest.json"),
                                         "--package", os.path.join(out, "zento-2.0.zip"), "--key", public], [],
                                        LIMIT)
    check(verified.code == 0, f"verify: exit {verified.code}: {verified.output[-3000:]!r}")
    check(b"\rreading back  " in verified.output, f"verify drew no line: {verified.output[:2000]!r}")
    listing = after_line(verified.output)
    check(listing.startswith(b"signature: verified, key id " + key_id.encode() + b"\r\n"), repr(listing[:200]))
    check(listing.count(b"\r\nwrite: ") == PACKED and
          listing.endswith(b" bytes)\r\nstart: Zento.exe\r\nrelease: product:zento number:1 (as signed)\r\nindex: "
                           + os.path.join(out, "zento-2.0.zip.index").encode()
                           + f", {PACKED} entries, 0 of them in 0 chunks (as signed)\r\n".encode()),
          repr(listing[-200:]))
    check(b"\x1b" not in listing, "the listing holds a drawing of the line")


def case_pipes_and_quiet_show_no_line(options, _processes, work):
    make_tree(os.path.join(work, "new"))
    bytes_in = tree_bytes(os.path.join(work, "new"))
    out = os.path.join(work, "piped")
    piped = subprocess.run(pack_command(options, work, out), capture_output=True, timeout=LIMIT,
                           stdin=subprocess.DEVNULL)
    check(piped.returncode == 0, piped.stderr)
    check(piped.stderr == b"", f"through a pipe, stderr: {piped.stderr!r}")
    check(piped.stdout.decode() == summary(out, PACKED, bytes_in + len(STATEMENT), "none (unsigned)"), repr(piped.stdout))
    verified = subprocess.run([options.tool, "verify", "--manifest", os.path.join(out, "manifest.json"),
                               "--package", os.path.join(out, "zento-2.0.zip")], capture_output=True, timeout=LIMIT)
    check(verified.returncode == 0 and verified.stderr == b"", verified.stderr)
    check(verified.stdout.startswith(b"signature: not checked (no --key)\nwrite: .zento-installed-release (23 bytes)\n"
                                     b"write: Zento.exe ("), verified.stdout[:200])
    lines = verified.stdout.count(b"\n")
    check(lines == PACKED + 4, f"{lines} lines from verify")

    out = os.path.join(work, "quiet")
    quiet = terminal.run_on_terminal(pack_command(options, work, out, "--quiet"), [], LIMIT)
    check(quiet.code == 0, repr(quiet.output))
    expected = summary(out, PACKED, bytes_in + len(STATEMENT), "none (unsigned)").replace("\n", "\r\n")
    check(quiet.output.decode() == expected, f"with --quiet: {quiet.output[:500]!r}")


def case_interrupt_each_phase(options, _processes, work):
    """Ctrl+C as each phase shows: a 100 MB file stored makes signing and reading back last a while."""
    make_tree(os.path.join(work, "new"), large=100 * 2 ** 20)
    secret, _ = key_pair(options, work)
    out = os.path.join(work, "out")
    os.makedirs(out)
    with open(os.path.join(out, "manifest.json"), "w", encoding="utf-8") as f:
        f.write("the last release's\n")
    before = snapshot(out)
    for phase in PHASES:
        run = terminal.run_on_terminal(pack_command(options, work, out, "--key", secret, "--method", "store"), [],
                                       LIMIT, interrupt_at=b"\r" + phase)
        check(run.code == 130, f"{phase}: exit {run.code}: {run.output[-2000:]!r}")
        check(snapshot(out) == before, f"{phase}: the output folder holds {sorted(os.listdir(out))}")
        check(after_line(run.output) == b"zento-release pack: interrupted; nothing written\r\n",
              f"{phase}: {run.output[-500:]!r}")
    missing = os.path.join(work, "missing", "out")
    run = terminal.run_on_terminal(pack_command(options, work, missing, "--method", "store"), [], LIMIT,
                                   interrupt_at=b"\rcompressing")
    check(run.code == 130, f"exit {run.code}: {run.output[-2000:]!r}")
    check(not os.path.exists(os.path.join(work, "missing")), "the folders made for --out are left")


CASES = cases_of(globals())


def main():
    return main_of(CASES, "zento-release-progress-", ["--tool"])


if __name__ == "__main__":
    sys.exit(main())
