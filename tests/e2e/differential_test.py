"""The differential update through the headless runner against real servers on 127.0.0.1: a release B packed
by zento-release against A (harness/release_pairs.py, made once into --pairs), an install folder laid out as A,
the bytes fetched counted at the server (every request, the manifest and the index included), and the tree
left compared with the full path's from the same package (the manifest without its index link).

    python3 -m tests.e2e.differential_test CASE --headless EXE --headless-signed EXE --release EXE
                                                --ca-dir DIR --keys-dir DIR --pairs DIR
"""

import os
import subprocess
import sys
import zipfile

from harness import release_pairs, releases, servers
from harness.cases import cases_of, holding, main_of
from harness.pair_release import (FULL_MANIFEST_PATH, PackedRelease, bytes_sent, check_finished, install_copy,
                                  run_headless, settled_requests, tree, tree_difference)
from harness.processes import check
from harness.releases import MANIFEST_PATH, PACKAGE_PATH

MIB = 1 << 20
# The application each release starts: it ends at once and writes nothing.
APP = "/bin/true"
COMPARING = "Đang kiểm tra file đã cài..."
# The cases with the big pairs (hundreds of MiB on disk and in the updater's memory) hold this alone.
BIG_PAIRS = "zento_big_pairs"
# The scripted server cuts a ranged answer after this many bytes of its body.
CUT_AFTER = 1 * MIB


class Case:
    def __init__(self, options, processes, work):
        self.options = options
        self.processes = processes
        self.work = work
        self.ca_file = os.path.join(options.ca_dir, "ca.pem")
        self.root = os.path.join(work, "root")

    def path(self, *names):
        return os.path.join(self.work, *names)

    def nginx(self):
        return servers.start_nginx(self.processes, self.path("nginx"), self.root, self.options.ca_dir)

    def pack(self, pair, server, previous=True, key=None):
        return PackedRelease(self.options.release, self.path("pack"), pair, APP, server.url, previous, key)

    def published(self, pair):
        """nginx serving B packed against A as a vendor publishes it: (server, the packed release)."""
        server = self.nginx()
        packed = self.pack(pair, server)
        packed.publish(self.root)
        return server, packed

    def install(self, pair, name="install"):
        return install_copy(pair.a, self.path(name), APP)

    def run(self, server, install, manifest_path=MANIFEST_PATH, headless=None):
        return run_headless(headless or self.options.headless, server.url(manifest_path), self.ca_file, install)

    def full_path_tree(self, pair, server):
        """What the full path leaves from the same package: A updated by the manifest without the index."""
        install = self.install(pair, "install-full")
        code, lines = self.run(server, install, FULL_MANIFEST_PATH)
        check_finished(code, lines, "the full path")
        check(COMPARING not in status_texts(lines), "the full path compares no installed file")
        return tree(install)

    def differential(self, pair, server, headless=None, before_run=lambda: None):
        """A updated to B by the differential path, after before_run(): (the install folder, the requests
        the server logged for the run). The tree is the full path's."""
        full = self.full_path_tree(pair, server)
        before_run()
        install = self.install(pair)
        before = len(settled_requests(server))
        code, lines = self.run(server, install, headless=headless)
        check_finished(code, lines, "the differential update")
        check(COMPARING in status_texts(lines), f"the installed files were compared: {lines[:12]}")
        requests = settled_requests(server, before + 2)[before:]
        difference = tree_difference(tree(install), full)
        check(not difference, f"the differential update left another tree than the full path: {difference}")
        return install, requests


def status_texts(lines):
    return [line.split("\t")[2] for line in lines if line.startswith("progress\t")]


def describe(requests):
    return "; ".join(f"{r['method']} {r['uri']} {r['status']} {r.get('range', '-')} {r.get('sent', '?')}"
                     for r in requests)


def entry_data_range(package, name):
    """(offset, length) of the entry's compressed bytes in the ZIP package, from its local header."""
    with zipfile.ZipFile(package) as archive:
        info = archive.getinfo(name)
    with open(package, "rb") as data:
        data.seek(info.header_offset)
        header = data.read(30)
    name_length = int.from_bytes(header[26:28], "little")
    extra_length = int.from_bytes(header[28:30], "little")
    return info.header_offset + 30 + name_length + extra_length, info.compress_size


def flip_byte(path, offset):
    with open(path, "r+b") as data:
        data.seek(offset)
        byte = data.read(1)[0]
        data.seek(offset)
        data.write(bytes([byte ^ 0x01]))


# --- what crosses the network ---
def case_same_release_again(case):
    """B installed, then B again: the manifest and the index fetched, nothing else; no file rewritten."""
    pair = release_pairs.small_pair(case.options.pairs)
    server, packed = case.published(pair)
    install, _ = case.differential(pair, server)
    files = releases.install_files(install)
    before = len(settled_requests(server))
    code, lines = case.run(server, install)
    check_finished(code, lines, "the same release again")
    requests = settled_requests(server, before + 2)[before:]
    index_path = PACKAGE_PATH.rsplit("/", 1)[0] + "/" + os.path.basename(packed.index)
    check([(r["method"], r["uri"]) for r in requests] == [("GET", MANIFEST_PATH), ("GET", index_path)],
          f"only the manifest and the index fetched: {describe(requests)}")
    check(releases.install_files(install) == files, "no file rewritten: contents and modification times unchanged")


@holding(BIG_PAIRS)
def case_inserted_mebibyte(case):
    """A 200 MiB file with 1 MiB inserted in its middle: at most 4 MiB fetched, every request counted."""
    pair = release_pairs.big_file_pair(case.options.pairs)
    server, packed = case.published(pair)
    _, requests = case.differential(pair, server)
    fetched = bytes_sent(requests)
    print(f"fetched {fetched} bytes in {len(requests)} requests: {describe(requests)}")
    check(fetched <= 4 * MIB, f"{fetched} bytes fetched, more than 4 MiB: {describe(requests)}")


@holding(BIG_PAIRS)
def case_one_release_behind_executable(case):
    """A 50 MB executable with 2 % of its bytes changed, one release behind: at most 1.2 times what
    `zstd -19 --long=27 --patch-from` makes of it, plus the index."""
    pair = release_pairs.executable_pair(case.options.pairs)
    reference = release_pairs.zstd_patch_size(case.options.pairs, pair, release_pairs.EXECUTABLE)
    server, packed = case.published(pair)
    _, requests = case.differential(pair, server)
    fetched = bytes_sent(requests)
    index = os.path.getsize(packed.index)
    print(f"fetched {fetched} bytes; zstd --patch-from {reference}, index {index}: {describe(requests)}")
    check(fetched <= 1.2 * reference + index,
          f"{fetched} bytes fetched, more than 1.2 × {reference} + {index}: {describe(requests)}")


# --- servers that do not serve ranges, or not as asked ---
def case_server_without_ranges(case):
    """Python's http.server, which ignores Range: the full path, the same tree."""
    pair = release_pairs.small_pair(case.options.pairs)
    server = servers.start_plain(case.processes, case.path("plain"), case.root, case.options.ca_dir)
    packed = case.pack(pair, server)
    packed.publish(case.root)
    full = case.full_path_tree(pair, server)
    install = case.install(pair)
    log = os.path.join(server.directory, "requests.log")
    before = len((releases.read_text(log) or "").splitlines())
    code, lines = case.run(server, install)
    check_finished(code, lines, "the update from a server without ranges")
    difference = tree_difference(tree(install), full)
    check(not difference, f"the tree the full path leaves: {difference}")
    # http.server answers every GET with the whole file.
    requests = (releases.read_text(log) or "").splitlines()[before:]
    check(any(line.startswith(f"GET {PACKAGE_PATH} range=bytes=") for line in requests),
          f"a range of the package asked for, and so the whole package answered: {requests}")


def scripted_release(case, pair, whole=False):
    """B packed for the scripted server and every file of it scripted as a file answer, the package served by
    ranges unless whole (every request for it answered 200 with all of it): (server, its answers)."""
    server = servers.start_scripted(case.processes, case.path("scripted"), case.options.ca_dir, {})
    served = case.pack(pair, server).publish(case.root)
    answers = {PACKAGE_PATH.rsplit("/", 1)[0] + "/" + name: {"file": path, "ranges": not whole}
               for name, path in served.items()}
    for path in (MANIFEST_PATH, FULL_MANIFEST_PATH):
        answers[path] = {"file": releases.served_path(case.root, path)}
    servers.write_answers(server.directory, answers)
    return server, answers


def scripted_requests(server, target):
    """The scripted server's requests for target in order: [{header name (lower case): value}]."""
    found = []
    for block in (releases.read_text(os.path.join(server.directory, "requests.log")) or "").split("\n\n"):
        lines = [line for line in block.splitlines() if line != "CONNECTION"]
        if lines and lines[0] == f"REQUEST GET {target}":
            found.append({name.lower(): value.strip() for name, _, value in (l.partition(":") for l in lines[1:])})
    return found


def case_ranged_request_answered_whole(case):
    """A server that claims ranges and answers a ranged request with 200 and the whole package: the full
    path from there, the same tree."""
    pair = release_pairs.small_pair(case.options.pairs)
    server, _ = scripted_release(case, pair, whole=True)
    full = case.full_path_tree(pair, server)
    install = case.install(pair)
    code, lines = case.run(server, install)
    check_finished(code, lines, "the update whose ranged request was answered whole")
    difference = tree_difference(tree(install), full)
    check(not difference, f"the tree the full path leaves: {difference}")
    check(any("range" in request for request in scripted_requests(server, PACKAGE_PATH)),
          "the differential path asked for a range first")


def case_range_cut_twice(case):
    """A range cut twice part-way: asked again from its first missing byte, with If-Range on the first
    answer's ETag, and the update finishes with the full path's tree."""
    pair = release_pairs.small_pair(case.options.pairs)
    server, answers = scripted_release(case, pair)

    def cut_twice():
        answers[PACKAGE_PATH].update(cut_after=CUT_AFTER, cuts=2)
        servers.write_answers(server.directory, answers)

    case.differential(pair, server, before_run=cut_twice)
    ranged = [request for request in scripted_requests(server, PACKAGE_PATH) if "range" in request]
    spans = [tuple(int(n) for n in r["range"].removeprefix("bytes=").split("-")) for r in ranged]
    etag = ranged_etag(releases.served_path(case.root, PACKAGE_PATH))
    print("ranged requests for the package:", [r["range"] + " if-range=" + r.get("if-range", "-") for r in ranged])
    # The server cuts the first two answers longer than a cut, a resumption among them when it is long enough.
    cut = [span for span in spans if span[1] - span[0] + 1 > CUT_AFTER][:2]
    check(len(cut) == 2, f"two ranges longer than a cut were asked for: {spans}")
    for number, (first, last) in enumerate(cut, 1):
        wanted = (first + CUT_AFTER, last)
        check(wanted in spans, f"a request from where cut {number} left bytes {first}-{last}: {wanted} not in {spans}")
        resumed = ranged[spans.index(wanted)]
        check(resumed.get("if-range") == etag, f"the resumption names the first answer's ETag {etag}: {resumed}")


def ranged_etag(path):
    """The ETag the scripted server gives the file (see scripted_server.file_answer)."""
    stat = os.stat(path)
    return f'"{int(stat.st_mtime):x}-{stat.st_size:x}"'


# --- a piece that fails its check ---
def case_changed_byte_refused(case):
    """A byte changed on the server in an entry the differential path fetches: refused by the build without
    keys and by the one with keys, nothing of the package written."""
    pair = release_pairs.small_pair(case.options.pairs)
    server = case.nginx()
    for name, headless, key in (("without keys", case.options.headless, None),
                                ("with keys", case.options.headless_signed,
                                 os.path.join(case.options.keys_dir, "a.key"))):
        subprocess.run(["rm", "-rf", case.root, case.path("pack"), case.path("install")], check=True)
        packed = case.pack(pair, server, key=key)
        package = packed.publish(case.root)[os.path.basename(PACKAGE_PATH)]
        offset, length = entry_data_range(package, release_pairs.SMALL_ADDED)
        flip_byte(package, offset + length // 2)
        install = case.install(pair)
        deleted = set(packed.manifest["version"]["files_to_delete"])
        before = {n: v for n, v in releases.install_files(install).items() if n not in deleted}
        code, lines = case.run(server, install, headless=headless)
        print(f"{name}: {lines[-1]}")
        check(code != 0 and lines[-1].startswith("failed\t"), f"{name}: the update is refused: {lines[-3:]}")
        check(COMPARING in status_texts(lines), f"{name}: refused by the differential update: {lines[-6:]}")
        check(releases.install_files(install) == before, f"{name}: nothing of the package written")


CASES = cases_of(globals())


def main():
    return main_of(CASES, "zento-differential-", ("--headless", "--headless-signed", "--release", "--ca-dir",
                                                  "--keys-dir", "--pairs"), None,
                   lambda name, options, processes, work: (Case(options, processes, work),))


if __name__ == "__main__":
    sys.exit(main())
