"""Updates by the release index: a headless build with keys against nginx on 127.0.0.1, releases made by
zento-release pack (the index and patches beside the package, the index's hash signed). Each case keeps a
second install folder updated by the whole package (a manifest without the index's link) to compare with.

    python3 -m tests.e2e.delta_test CASE --headless EXE --unkeyed EXE --release EXE --app EXE --ca-dir DIR
        --keys-dir DIR

--headless is the build with keys a and b, --unkeyed one without keys.

tests.windows.headless_delta runs the same cases with the Windows build under Wine (options.wine).
"""

import json
import os
import shutil
import subprocess
import sys

from harness import releases, servers, wine
from harness.cases import cases_of, main_of
from harness.processes import check, pids_running
from harness.releases import APP_NAME, MANIFEST_PATH, NEW_FILES, PACKAGE_PATH, read_bytes, read_text

RUN_WAIT = 60
FULL_MANIFEST_PATH = "/versions/whole-package"
INDEX_PATH = PACKAGE_PATH + ".index"
PATCHES_PATH = PACKAGE_PATH + ".patches"
# What the stand-in applications write when started (Linux's, and the Windows build's under Wine).
SKIPPED_FILES = ("app-started.txt", "launched.txt")
INSTALLS = ("by-index", "whole")
CHANGED_SETTINGS = '{"theme": "light", "autosave": false}\n'


def engine_bytes(seed):
    """A library of 400 KB that a rebuild changes here and there."""
    state = seed
    out = bytearray()
    while len(out) < 400_000:
        state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        out += state.to_bytes(8, "little")[:5] + b"\x00\x00\x90"
    return bytes(out)


def big_text(change=b""):
    """12 MiB of text that compresses (so that pack cuts it into chunks), change written into its middle."""
    lines = b"".join(b"record %08d: the quick brown fox jumps over the lazy dog %d\n" % (i, i * 7919 % 1000)
                     for i in range(190_000))
    middle = len(lines) // 2
    return lines[:middle] + change + lines[middle + len(change):]


def lay_out(directory, app, settings='{"theme": "dark", "autosave": true}\n', engine_seed=1, big_change=b""):
    """A release folder: the stand-in application, version 2.0's small files, a library and a large asset."""
    shutil.rmtree(directory, ignore_errors=True)
    releases.lay_out_release(directory, app)
    releases.write_text(os.path.join(directory, "data", "settings.json"), settings)
    for name, data in (("lib/engine.dll", engine_bytes(engine_seed)), ("assets/big.dat", big_text(big_change))):
        os.makedirs(os.path.dirname(os.path.join(directory, name)), exist_ok=True)
        with open(os.path.join(directory, name), "wb") as out:
            out.write(data)


def rebuilt_engine(directory):
    """lib/engine.dll with a few scattered bytes changed, as a rebuild for a small fix leaves it."""
    path = os.path.join(directory, "lib", "engine.dll")
    data = bytearray(read_bytes(path))
    for at in range(1000, len(data), 97_000):
        data[at] ^= 0x5A
    with open(path, "wb") as out:
        out.write(data)


class Site:
    """nginx serving the releases, the two install folders (by the index, by the whole package) and the runs
    of the test build on them."""

    def __init__(self, options, processes, work):
        self.options = options
        self.work = work
        self.root = os.path.join(work, "root")
        self.server = servers.start_nginx(processes, os.path.join(work, "server"), self.root, options.ca_dir)
        self.by_index, self.whole = (os.path.join(work, name) for name in INSTALLS)
        self.wine = [options.wine] if getattr(options, "wine", None) else []
        for install in (self.by_index, self.whole):
            releases.lay_out_old_install(install, options.app)

    def publish(self, release, number, previous=None):
        """release packed (against previous when given), signed by key a, its files served beside the package;
        the manifest as pack wrote it, and a copy without the index's link for the whole-package folder."""
        out = os.path.join(self.work, f"out{number}")
        shutil.rmtree(out, ignore_errors=True)
        arguments = self.wine + [self.options.release, "pack", "--new", self.path(release), "--url",
                                 self.server.url(PACKAGE_PATH), "--out", self.path(out), "--key",
                                 self.path(os.path.join(self.options.keys_dir, "a.key")), "--number", str(number),
                                 "--quiet"]
        if previous:
            arguments += ["--previous", self.path(previous)]
        subprocess.run(arguments, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=300)
        folder = os.path.dirname(releases.served_path(self.root, PACKAGE_PATH))
        os.makedirs(folder, exist_ok=True)
        for stale in os.listdir(folder):
            os.remove(os.path.join(folder, stale))
        document = json.loads(read_text(os.path.join(out, "manifest.json")))
        for name in os.listdir(out):
            if name != "manifest.json":
                shutil.copyfile(os.path.join(out, name), os.path.join(folder, name))
        check(document["version"].get("index_link") == self.server.url(INDEX_PATH), "the manifest links the index")
        releases.write_text(releases.served_path(self.root, MANIFEST_PATH), json.dumps(document))
        del document["version"]["index_link"]
        releases.write_text(releases.served_path(self.root, FULL_MANIFEST_PATH), json.dumps(document))

    def path(self, path):
        """path as the programs under test take it: under Wine, as its Z: drive shows it."""
        return wine.windows_path(path) if self.wine else path

    def index(self):
        return json.loads(read_text(releases.served_path(self.root, INDEX_PATH)))

    def run(self, install, manifest_path=MANIFEST_PATH, headless=None):
        """The headless run (the build with keys unless told) on install: (exit code, its last line, the
        requests the server saw meanwhile)."""
        seen = len(self.server.access_log())
        # Into a file, not a pipe: the application the run starts keeps what it inherits open.
        out_path = os.path.join(self.work, "headless.out")
        with open(out_path, "wb") as out:
            code = subprocess.run(self.wine + [headless or self.options.headless, "--manifest-url",
                                               self.server.url(manifest_path), "--ca-file",
                                               self.path(os.path.join(self.options.ca_dir, "ca.pem")),
                                               "--install-dir", self.path(install)],
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                  timeout=RUN_WAIT).returncode
        self.lines = (read_text(out_path) or "").splitlines() or [""]
        return code, self.lines[-1], self.server.access_log()[seen:]

    def update_both(self, what):
        """Both folders updated, each its way; the requests of the run by the index."""
        code, last, requests = self.run(self.by_index)
        check(code == 0 and last == "finished", f"{what}, by the index: the run succeeds ({last})")
        by_index_lines = self.lines
        code, last, _ = self.run(self.whole, FULL_MANIFEST_PATH)
        self.lines = by_index_lines
        check(code == 0 and last == "finished", f"{what}, whole: the run succeeds ({last})")
        by_index, whole = tree(self.by_index), tree(self.whole)
        check(by_index == whole, f"{what}: the two folders hold the same files, modes and bytes: "
                                 f"{sorted(set(by_index.items()) ^ set(whole.items()))[:4]}")
        return requests


def tree(install):
    """Every file of install (the application's start log aside) with its mode and a digest of its bytes."""
    return releases.snapshot(install, lambda path: (oct(os.stat(path).st_mode), releases.file_digest(path)),
                             folders=True, skip=SKIPPED_FILES)


def requested(requests):
    """(method, path, range) of each request line."""
    return [(line.split()[0], line.split()[1], line.split()[3].removeprefix("range=")) for line in requests]


def second_release(options, processes, work):
    """A first release installed in both folders, then a second served whose settings file changed: the site
    and the first release's folder."""
    site = Site(options, processes, work)
    first, second = os.path.join(work, "first"), os.path.join(work, "second")
    lay_out(first, options.app)
    site.publish(first, 1)
    site.update_both("the first release")
    lay_out(second, options.app, settings=CHANGED_SETTINGS)
    site.publish(second, 2)
    return site, first


def case_the_same_release_again_fetches_the_manifest_and_the_index_alone(options, processes, work):
    """Once the release is installed, running again asks for the manifest and the index and rewrites no file."""
    site = Site(options, processes, work)
    release = os.path.join(work, "release")
    lay_out(release, options.app)
    site.publish(release, 1)
    site.update_both("the first release")
    before = releases.install_files(site.by_index)
    code, last, requests = site.run(site.by_index)
    check(code == 0 and last == "finished", f"the same release again: the run succeeds ({last})")
    check(requested(requests) == [("GET", MANIFEST_PATH, "-"), ("GET", INDEX_PATH, "-")],
          f"only the manifest and the index are fetched: {requests}")
    after = releases.install_files(site.by_index)
    for name in SKIPPED_FILES:
        before.pop(name, None)
        after.pop(name, None)
    check(after == before, "no file rewritten: the same bytes and modification times")


def case_changed_files_are_fetched_by_ranges_and_the_tree_equals_the_whole_packages(options, processes, work):
    """A changed small file (its entry), a large file changed in its middle (its chunks), then a library
    rebuilt one release later (its patch): each fetched by single ranges, never the whole package, and the
    install folder the same as the one the whole package updated."""
    site = Site(options, processes, work)
    first, second, third = (os.path.join(work, name) for name in ("first", "second", "third"))
    lay_out(first, options.app)
    site.publish(first, 1)
    site.update_both("the first release")

    if not site.wine:  # a mode of its own, which writing over the file in place keeps
        for install in (site.by_index, site.whole):
            os.chmod(os.path.join(install, "data", "settings.json"), 0o600)
    lay_out(second, options.app, settings=CHANGED_SETTINGS, big_change=b"CHANGED" * 30)
    site.publish(second, 2)
    requests = requested(site.update_both("a file and the middle of a large one changed"))
    ranged = [request for request in requests if request[1] == PACKAGE_PATH]
    check(ranged and all(method == "GET" and spans.startswith("bytes=") and "," not in spans
                         for method, _path, spans in ranged), f"the package by single ranges only: {requests}")
    shown = [line.split("\t", 1)[1] for line in site.lines if line.startswith("progress\t")]
    check(shown[shown.index("34.0\tĐã xóa 0 file cũ") + 1:][:2] == ["36.0\tĐang kiểm tra file đã cài...",
                                                                   "36.0\tĐang tải bản cập nhật..."],
          f"the installed files compared at 36, then the download: {shown}")
    check(any(status.startswith("86.0\tĐã tải ") and status.endswith(" MB") for status in shown)
          and shown[-6:-2] == ["88.0\tĐang giải nén...", "90.0\tĐang giải nén... 1/3", "94.0\tĐang giải nén... 3/3",
                               "94.0\tGiải nén xong"],
          f"the bytes fetched at 86, the files written from 88 to 94: {shown}")
    big = next(entry for entry in site.index()["entries"] if entry["name"] == "assets/big.dat")
    check(len(big["chunks"]) > 3, "the large file is cut into chunks")
    fetched = sum(int(spans.split("-")[1]) - int(spans.split("=")[1].split("-")[0]) + 1
                  for _method, _path, spans in ranged)
    check(fetched < big["length"] // 2, f"{fetched} bytes of the package fetched, less than half the large file")

    shutil.copytree(second, third)
    rebuilt_engine(third)
    site.publish(third, 3, previous=second)
    requests = requested(site.update_both("a library rebuilt"))
    check(any(path == PATCHES_PATH and spans.startswith("bytes=") for _method, path, spans in requests),
          f"the library's patch is fetched by a range of the patches file: {requests}")
    statement = next(entry for entry in site.index()["entries"] if entry["name"] == releases.STATEMENT_FILE)
    statement_range = f"bytes={statement['offset']}-{statement['offset'] + statement['length'] - 1}"
    check([spans for _method, path, spans in requests if path == PACKAGE_PATH] == [statement_range],
          f"of the package only the statement file, whose number changed, is fetched: {requests}")
    check(read_text(os.path.join(site.by_index, "version.txt")) == NEW_FILES["version.txt"], "version 2.0 in place")
    check(read_bytes(os.path.join(site.by_index, "lib", "engine.dll")) == read_bytes(os.path.join(third, "lib",
                                                                                                 "engine.dll")),
          "the rebuilt library in place")


def case_a_byte_changed_in_a_fetched_entry_is_refused_writing_nothing(options, processes, work):
    """The package changed on the server inside the data of the one entry to fetch: the run fails naming it,
    and no file of the install folder is written; so does an index other than the signed one. With no index
    at its link, the whole package installs."""
    site, _first = second_release(options, processes, work)
    entry = next(entry for entry in site.index()["entries"] if entry["name"] == "data/settings.json")
    package = releases.served_path(site.root, PACKAGE_PATH)
    signed_package = read_bytes(package)
    data = bytearray(signed_package)
    data[entry["offset"] + entry["length"] // 2] ^= 0x01
    with open(package, "wb") as out:
        out.write(data)
    before = releases.snapshot(site.by_index, skip=SKIPPED_FILES)
    code, last, _ = site.run(site.by_index)
    check(code == 1 and last == "failed\tDữ liệu tải về của data/settings.json không khớp bản cập nhật",
          f"refused, naming the entry: {last!r}")
    check(releases.snapshot(site.by_index, skip=SKIPPED_FILES) == before, "no file of the install folder written")

    index = releases.served_path(site.root, INDEX_PATH)
    signed_index = read_bytes(index)
    with open(index, "wb") as out:
        out.write(signed_index.replace(b'"zento-index":1', b'"zento-index": 1'))
    code, last, _ = site.run(site.by_index)
    check(code == 1 and last == "failed\tChữ ký bản cập nhật không hợp lệ: the release index does not match its "
                                "signature", f"an index other than the signed one is refused: {last!r}")
    check(releases.snapshot(site.by_index, skip=SKIPPED_FILES) == before, "nothing written for the other index")

    os.remove(index)
    with open(package, "wb") as out:
        out.write(signed_package)
    code, last, requests = site.run(site.by_index)
    check(code == 0 and last == "finished", f"without an index at its link, the run succeeds ({last})")
    check(("GET", INDEX_PATH, "-") in requested(requests) and ("GET", PACKAGE_PATH, "-") in requested(requests),
          f"without an index at its link, the whole package is fetched: {requests}")
    check(read_text(os.path.join(site.by_index, "data", "settings.json")) == CHANGED_SETTINGS,
          "the changed file in place")


def case_a_build_without_keys_takes_an_index_that_parses_and_the_whole_package_otherwise(options, processes,
                                                                                        work):
    """The build without keys checks no hash: an index that parses is used, one that does not is passed over
    for the whole package."""
    site, first = second_release(options, processes, work)
    index = releases.served_path(site.root, INDEX_PATH)
    whole_index = read_bytes(index)
    with open(index, "wb") as out:
        out.write(whole_index[:len(whole_index) // 2])
    code, last, requests = site.run(site.by_index, headless=options.unkeyed)
    check(code == 0 and last == "finished", f"an index cut in half: the run succeeds ({last})")
    check(("GET", PACKAGE_PATH, "-") in requested(requests), f"an index cut in half: the whole package: {requests}")
    check(read_text(os.path.join(site.by_index, "data", "settings.json")) == CHANGED_SETTINGS,
          "an index cut in half: the changed file in place")

    lay_out(first, options.app, settings='{"theme": "blue", "autosave": false}\n')
    site.publish(first, 3)
    with open(index, "ab") as out:
        out.write(b"\n")  # another hash than the signed one, which only a build with keys checks
    code, last, requests = site.run(site.by_index, headless=options.unkeyed)
    check(code == 0 and last == "finished", f"an index that parses: the run succeeds ({last})")
    package_requests = [spans for _method, path, spans in requested(requests) if path == PACKAGE_PATH]
    check(package_requests and all(spans.startswith("bytes=") for spans in package_requests),
          f"an index that parses: the package by ranges: {requests}")
    check(read_text(os.path.join(site.by_index, "data", "settings.json")) == '{"theme": "blue", "autosave": false}\n',
          "an index that parses: the changed file in place")


CASES = cases_of(globals())


def adopt_apps(running):
    """What stops the applications that the runs started in the two install folders, found by running(exe)."""
    def adopt(processes, work):
        for name in INSTALLS:
            releases.adopt_apps_in(processes, os.path.join(work, name), running)
    return adopt


def main():
    return main_of(CASES, "zento-delta-", ("--headless", "--unkeyed", "--release", "--app", "--ca-dir", "--keys-dir"),
                   adopt_apps(pids_running))


if __name__ == "__main__":
    sys.exit(main())
