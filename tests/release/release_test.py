"""zento-release against the other tools of its trade: its keys and signatures with minisign both ways, its
packages read by unzip, Python's zipfile, 7z and bsdtar, installed by the headless runner over HTTPS on
127.0.0.1, ZIP64 by size, and the same bytes from two copies of a folder.

    python3 -m tests.release.release_test CASE --release EXE --headless EXE --app EXE --ca-dir DIR --keys-dir DIR

--headless is a build that trusts the minisign key pair --keys-dir/m (made by minisign, without a password);
--app is the stand-in application that the runs start.
"""

import datetime
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import unicodedata
import zipfile

from harness import release_tool, releases, servers, signing
from harness.cases import Skipped, cases_of, main_of
from harness.processes import check, pids_running, stop_pid
from harness.release_tool import run, run_ok
from harness.releases import APP_NAME, MANIFEST_PATH, STATEMENT_FILE, read_bytes
from tests.release import zip_headers

PASSWORD = "Mật khẩu của nhà phát hành 2.0"
RUN_WAIT = 300
# Over 4 GiB, so that its size and the offsets after it need ZIP64.
SPARSE_SIZE = (4 << 30) + (300 << 20)
ZIP64_LIMIT = 0xFFFFFFFF
MANY_FILES = 70_000


def write(path, data, mode=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data.encode("utf-8") if isinstance(data, str) else data)
    if mode is not None:
        os.chmod(path, mode)


def tree_of(directory, skip=("app-started.txt",)):
    """Every file below directory by its relative name, as (bytes, executable); every folder as None."""
    return releases.snapshot(directory, lambda path: (read_bytes(path), os.stat(path).st_mode & 0o111 != 0),
                             folders=True, skip=skip)


def packed(tree, number=1):
    """A release's tree as its package holds it: with the statement file that pack adds."""
    return {**tree, STATEMENT_FILE: (f"product:zento number:{number}\n".encode(), False)}


def sample_tree(directory):
    """A small release of text, an incompressible file, executables (Zento.exe among them), an empty folder
    and Vietnamese names."""
    generator = random.Random(21)
    write(os.path.join(directory, APP_NAME), "#!/bin/sh\n", 0o755)
    write(os.path.join(directory, "README.txt"), "Zento 2.0\n" * 500)
    write(os.path.join(directory, "media", "noise.bin"), generator.randbytes(200_000))
    write(os.path.join(directory, "bin", "run.sh"), "#!/bin/sh\necho chạy\n", 0o755)
    write(os.path.join(directory, "Tài liệu", "Hướng dẫn sử dụng.txt"), "Xin chào\n" * 100)
    os.makedirs(os.path.join(directory, "logs"))


def varied_bytes(size, seed):
    """Bytes that compress and still vary everywhere: 1 KiB blocks drawn from 64 random ones."""
    generator = random.Random(seed)
    blocks = [generator.randbytes(1024) for _ in range(64)]
    return b"".join(blocks[generator.randrange(64)] for _ in range(size // 1024 + 1))[:size]


def large_files(directory):
    """Zstandard entries above 4 MiB, which pack writes as one frame per chunk: one read whole, one streamed
    (above 64 MiB)."""
    write(os.path.join(directory, "lib", "large.dll"), varied_bytes(9 * 1024 * 1024 + 7, 5))
    write(os.path.join(directory, "data", "huge.pak"), varied_bytes(66 * 1024 * 1024 + 3, 6))


def chunked_entries(package):
    """The names of the entries that the index beside package lists in chunks, with their chunk counts."""
    with open(package + ".index", encoding="utf-8") as index:
        entries = json.load(index)["entries"]
    return {entry["name"]: len(entry["chunks"]) for entry in entries if "chunks" in entry}


# --- keys and signatures --------------------------------------------------------------------------------------

def minisign_verifies(package, public_key, manifest, what):
    """minisign's own verification of the manifest's signature of package, by public_key."""
    signature = package + ".minisig"
    write(signature, release_tool.signature_text(manifest))
    result = run([signing.MINISIGN, "-V", "-p", public_key, "-m", package, "-x", signature])
    check(result.code == 0, f"{what}: minisign verifies the signature: {result}")
    version = manifest["version"]
    comment = release_tool.signature_text(manifest).split("\n")[2]
    # An updater compares the comment from its first "zento: " to its end with the binding.
    bound = comment[comment.find("zento: "):]
    check(comment.startswith("trusted comment: ")
          and bound == signing.binding(version["exe_filename"], version["files_to_delete"]),
          f"{what}: the trusted comment binds the manifest's instructions: {comment!r}")


def case_keys_interoperate_with_minisign(options, processes, work):
    """Packages signed by keygen's keys (unencrypted, and encrypted with a password typed on a terminal) and
    by minisign's (with and without a password) verify with minisign and with verify, their trusted comment
    binding the manifest; the password from a file, a variable or the terminal. A wrong or missing password
    fails before anything is written."""
    tool = options.release
    release = os.path.join(work, "release")
    sample_tree(release)
    password_file = os.path.join(work, "password.txt")
    write(password_file, PASSWORD + "\n")

    plain_secret, plain_public, made = release_tool.keygen(tool, os.path.join(work, "plain"))
    public_line = releases.read_text(plain_public).splitlines()[1]
    check(public_line in made.output, f"keygen prints the public key line: {made}")
    check("ZENTO_PACKAGE_KEYS" in made.output, f"keygen prints the build setting: {made}")
    locked_secret, locked_public, _ = release_tool.keygen(tool, os.path.join(work, "locked"), PASSWORD)

    minisign_plain = signing.make_key(os.path.join(work, "minisign"), "plain")
    minisign_locked = signing.make_encrypted_key(os.path.join(work, "minisign"), "locked", PASSWORD)

    # (what, secret key, public key, options that give the password)
    signers = [
        ("keygen, unencrypted", plain_secret, plain_public, []),
        ("keygen, password file", locked_secret, locked_public, ["--password-file", password_file]),
        ("minisign -G -W", minisign_plain.removesuffix(".pub") + ".key", minisign_plain, []),
        ("minisign -G, password file", minisign_locked.removesuffix(".pub") + ".key", minisign_locked,
         ["--password-file", password_file]),
    ]
    # The tool's version stands in the free part of the trusted comment, and pack and verify show it.
    version_line = run_ok([tool, "--version"]).output.strip()
    for number, (what, secret, public, password) in enumerate(signers):
        out = os.path.join(work, f"out{number}")
        package, manifest, result = release_tool.pack(tool, release, out, exe=APP_NAME, key=secret, extra=password)
        check(signing.key_id(public) in result.output, f"{what}: the summary names the key id: {result}")
        check(f"\nmade by:   {version_line}\n" in result.output, f"{what}: the summary names the tool: {result}")
        minisign_verifies(package, public, manifest, what)
        comment = release_tool.signature_text(manifest).split("\n")[2]
        with open(package + ".index", "rb") as index:
            index_hash = hashlib.blake2b(index.read(), digest_size=32).hexdigest()
        check(comment == f"trusted comment: file:{release_tool.PACKAGE_NAME} made-by:{version_line} "
              f"index:{index_hash} " + signing.signed_comment(APP_NAME, manifest["version"]["files_to_delete"]),
              f"{what}: the trusted comment names the file, the tool, the index and the release before the binding: "
              f"{comment!r}")
        verified = release_tool.verify(tool, os.path.join(out, "manifest.json"), package, public)
        check(verified.code == 0, f"{what}: verify accepts the package: {verified}")
        check(f"\nmade by: {version_line}\n" in verified.output, f"{what}: verify names the tool: {verified}")

    environment = dict(os.environ, ZENTO_TEST_PASSWORD=PASSWORD)
    package, _, _ = release_tool.pack(tool, release, os.path.join(work, "env"), exe=APP_NAME, key=locked_secret,
                                      env=environment, extra=["--password-env", "ZENTO_TEST_PASSWORD"])
    check(os.path.exists(package), "the password from an environment variable")
    typed = release_tool.run_on_terminal(release_tool.pack_arguments(
        tool, release, os.path.join(work, "typed"), "https://127.0.0.1/typed.zip", exe=APP_NAME, key=locked_secret),
        PASSWORD)
    check(typed.code == 0 and os.path.exists(os.path.join(work, "typed", "typed.zip")),
          f"the password typed on the terminal: {typed}")
    check(PASSWORD not in typed.output, f"the typed password is not echoed: {typed}")

    wrong = os.path.join(work, "wrong.txt")
    write(wrong, "not the password\n")
    for what, arguments in (("a wrong password", ["--password-file", wrong]),
                            ("a missing password file", ["--password-file", os.path.join(work, "none.txt")]),
                            ("an unset variable", ["--password-env", "ZENTO_TEST_UNSET_PASSWORD"])):
        out = os.path.join(work, "refused")
        result = run(release_tool.pack_arguments(tool, release, out, "https://127.0.0.1/zento-2.0.zip",
                                                 exe=APP_NAME, key=locked_secret, extra=arguments))
        check(result.code != 0, f"{what} is refused: {result}")
        check(not os.path.exists(os.path.join(out, "zento-2.0.zip"))
              and not os.path.exists(os.path.join(out, "manifest.json")), f"{what}: nothing written")


# --- other readers --------------------------------------------------------------------------------------------

def unzip_test(package, _expected, _work):
    result = run(["unzip", "-t", package])
    check(result.code == 0 and "No errors detected" in result.output, f"unzip -t: {result}")


def zipfile_read(package, expected, _work):
    with zipfile.ZipFile(package) as archive:
        check(archive.testzip() is None, "zipfile: testzip finds no bad entry")
        found = {}
        for entry in archive.infolist():
            if entry.is_dir():
                found[entry.filename] = None
            else:
                executable = (entry.external_attr >> 16) & 0o111 != 0
                found[entry.filename] = (archive.read(entry), executable)
                check(entry.flag_bits & 0x800 or entry.filename.isascii(),
                      f"zipfile: {entry.filename!r} is flagged as UTF-8")
    check_listing(found, expected, "zipfile")


def sevenzip_test(package, expected, work):
    result = run(["7z", "t", package])
    check(result.code == 0 and "Everything is Ok" in result.output, f"7z t: {result}")
    extract_and_compare(["7z", "x", "-y", "-o{out}", package], expected, work, "7z x")


def bsdtar_read(package, expected, work):
    extract_and_compare(["bsdtar", "-x", "-f", package, "-C", "{out}"], expected, work, "bsdtar")


def extract_and_compare(command, expected, work, what):
    out = os.path.join(work, what.replace(" ", "-"))
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    run_ok([part.replace("{out}", out) for part in command])
    check_listing(tree_of(out), expected, what)


def check_listing(found, expected, what):
    """found against the source tree: the same files, bytes and executable bits; every folder of the source
    (the empty ones too)."""
    files = {name: value for name, value in found.items() if value is not None}
    wanted = {name: value for name, value in expected.items() if value is not None}
    check(files.keys() == wanted.keys(), f"{what}: the files differ: {sorted(files.keys() ^ wanted.keys())}")
    for name, (data, executable) in wanted.items():
        check(files[name][0] == data, f"{what}: {name} holds other bytes")
        check(files[name][1] == executable, f"{what}: {name}'s executable bit")
    folders = {name for name, value in expected.items() if value is None}
    present = {name for name, value in found.items() if value is None} | {
        "/".join(parts[:depth]) + "/" for parts in (name.rstrip("/").split("/") for name in found)
        for depth in range(1, len(parts))}
    check(folders <= present, f"{what}: folders missing: {sorted(folders - present)}")


def case_packages_read_by_other_readers(options, processes, work):
    """Each method's package read whole by the readers that know it: every file's bytes and executable bit,
    the empty folder."""
    release = os.path.join(work, "release")
    sample_tree(release)
    write(os.path.join(release, "lib", "large.dll"), varied_bytes(9 * 1024 * 1024 + 7, 5))
    expected = packed(tree_of(release))
    readers = {
        "deflate": (unzip_test, zipfile_read, sevenzip_test, bsdtar_read),
        "store": (unzip_test, zipfile_read, sevenzip_test, bsdtar_read),
        "zstd": (sevenzip_test, bsdtar_read),
    }
    methods = {"deflate": 8, "store": 0, "zstd": 93}
    for method, checks in readers.items():
        out = os.path.join(work, method)
        package, _, _ = release_tool.pack(options.release, release, out, method=method)
        entries, _ = zip_headers.records(package)
        used = {central["method"] for _, central in entries if not central["name"].endswith(b"/")}
        # An entry that does not shrink (the noise) is stored whatever the method.
        check(methods[method] in used and used <= {methods[method], 0}, f"{method}: the entries' methods {used}")
        if method == "zstd":
            chunked = chunked_entries(package)
            check(chunked.keys() == {"lib/large.dll"} and chunked["lib/large.dll"] > 2, f"chunked: {chunked}")
        for reader in checks:
            reader(package, expected, os.path.join(work, method + "-read"))


# --- installs -------------------------------------------------------------------------------------------------

def empty_folders(directory):
    write(os.path.join(directory, "config", "default.ini"), "[zento]\n")
    for name in ("temp", "cache/thumbnails/large", "plugins/empty"):
        os.makedirs(os.path.join(directory, name))


def deep_paths(directory):
    deep = os.path.join(directory, *(f"level{depth:02}" for depth in range(24)))
    write(os.path.join(deep, "deep.txt"), "at the bottom\n")
    write(os.path.join(deep, "ngăn kéo", "sâu hơn.dat"), bytes(range(256)) * 40)


def vietnamese_names(directory):
    for name in ("Tài liệu/Hướng dẫn sử dụng.txt", "Dữ liệu/Ảnh đẹp/Phố cổ Hội An.png", "Âm thanh/Tiếng chuông.wav",
                 "ưu tiên ĐẶC BIỆT.cfg"):
        write(os.path.join(directory, unicodedata.normalize("NFC", name)), f"{name}\n" * 30)


def executable_bits(directory):
    write(os.path.join(directory, "bin", "zento-cli"), "#!/bin/sh\necho 2.0\n", 0o755)
    write(os.path.join(directory, "bin", "helper.sh"), "#!/bin/sh\nexit 0\n", 0o700)
    write(os.path.join(directory, "bin", "notes.txt"), "not to be run\n", 0o644)


def many_files(directory):
    for number in range(MANY_FILES):
        write(os.path.join(directory, f"part{number // 1000:02}", f"file{number:05}.txt"), f"file {number}\n")


def install_case(options, processes, work, trees):
    """Each tree (with the stand-in application) packed against version 1.0, signed by the build's key,
    published on nginx and installed over version 1.0 by the headless runner: the install folder is then
    the tree, byte for byte, with its executable bits and its empty folders; verify accepts the package."""
    root = os.path.join(work, "root")
    server = servers.start_nginx(processes, os.path.join(work, "server"), root, options.ca_dir,
                                 time_limit=len(trees) * RUN_WAIT)
    key = os.path.join(options.keys_dir, "m.key")
    previous = os.path.join(work, "previous")
    releases.lay_out_previous_release(previous)
    for what, make in trees:
        release, install = os.path.join(work, what, "release"), os.path.join(work, what, "install")
        make(release)
        releases.copy_executable(options.app, os.path.join(release, APP_NAME))
        releases.publish_packed(options.release, root, server, release, previous, key)
        verified = release_tool.verify(options.release, releases.served_path(root, MANIFEST_PATH),
                                       releases.served_path(root, releases.PACKAGE_PATH),
                                       os.path.join(options.keys_dir, "m.pub"))
        check(verified.code == 0, f"{what}: verify accepts the package: {verified}")
        releases.lay_out_old_install(install, options.app)
        # Into a file: the started application inherits the standard handles and outlives the run.
        statuses = os.path.join(work, what, "statuses.txt")
        with open(statuses, "wb") as out:
            code = subprocess.run([options.headless, "--manifest-url", server.url(MANIFEST_PATH), "--ca-file",
                                   os.path.join(options.ca_dir, "ca.pem"), "--install-dir", install],
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                  timeout=RUN_WAIT).returncode
        for pid in pids_running(os.path.join(install, APP_NAME)):
            stop_pid(pid)
        lines = releases.read_text(statuses).splitlines()
        check(code == 0 and lines[-1:] == ["finished"], f"{what}: the run: {lines[-3:]}")
        # Exactly the release's files: those of version 1.0 that it lacks were deleted.
        check_listing(tree_of(install), packed(tree_of(release)), f"{what}, installed")


def case_packages_install_through_headless(options, processes, work):
    install_case(options, processes, work, [("empty folders", empty_folders), ("deep paths", deep_paths),
                                            ("Vietnamese names", vietnamese_names),
                                            ("executable bits", executable_bits),
                                            ("large files in chunks", large_files)])


def case_seventy_thousand_files_install(options, processes, work):
    install_case(options, processes, work, [("70,000 files", many_files)])


# --- ZIP64 ----------------------------------------------------------------------------------------------------

def zip64_case(options, work, method):
    """A sparse file over 4 GiB and a small file after it, packed with method: the package passes pack's own
    check (pack exits 0), verify and 7z t; ZIP64 records only where a value does not fit."""
    release = os.path.join(work, "release")
    write(os.path.join(release, "small.txt"), "after the big one\n")
    write(os.path.join(release, APP_NAME), "#!/bin/sh\n", 0o755)
    os.makedirs(os.path.join(release, "big"))
    with open(os.path.join(release, "big", "sparse.bin"), "wb") as big:
        big.truncate(SPARSE_SIZE)
    out = os.path.join(work, "out")
    package, _, _ = release_tool.pack(options.release, release, out, method=method)
    verified = release_tool.verify(options.release, os.path.join(out, "manifest.json"), package)
    check(verified.code == 0, f"verify accepts the ZIP64 package: {verified}")
    tested = run(["7z", "t", package])
    check(tested.code == 0 and "Everything is Ok" in tested.output, f"7z t: {tested}")
    entries, tail = zip_headers.records(package)
    by_name = {central["name"]: (local, central) for local, central in entries}
    _local, central = by_name[b"big/sparse.bin"]
    check(zip_headers.uncompressed_size(central) == SPARSE_SIZE, "the big entry's size through ZIP64")
    if os.path.getsize(package) <= ZIP64_LIMIT:
        check(zip_headers.ZIP64_EXTRA not in by_name[b"small.txt"][1]["extras"],
              "no ZIP64 field on the small entry, whose offset fits")
    return package, by_name, tail


def case_zip64_by_size(options, processes, work):
    """Zstandard: the package is small, the big entry's size alone needs ZIP64."""
    zip64_case(options, work, "zstd")


def case_zip64_by_offset(options, processes, work):
    """Stored: the package itself is over 4 GiB, so the entry after the big one needs ZIP64 for its offset."""
    free = shutil.disk_usage(work).free
    if free < SPARSE_SIZE + (2 << 30):
        raise Skipped(f"{free >> 20} MiB free below {work}, not enough for a stored package of "
                      f"{SPARSE_SIZE >> 20} MiB")
    package, by_name, _ = zip64_case(options, work, "store")
    check(os.path.getsize(package) > ZIP64_LIMIT, "the package is over 4 GiB")
    small = by_name[b"small.txt"][1]
    check(small["offset"] == ZIP64_LIMIT and zip_headers.local_offset(small) > ZIP64_LIMIT,
          "the small entry's offset through ZIP64")


# --- reproducible ---------------------------------------------------------------------------------------------

def copy_differently(source, target, reverse, mtime):
    """source copied to target, its files created in sorted or reversed order, every time set to mtime."""
    entries = sorted(tree_of(source).items(), reverse=reverse)
    for name, value in entries:
        if value is None:
            os.makedirs(os.path.join(target, name), exist_ok=True)
        else:
            write(os.path.join(target, name), value[0], 0o755 if value[1] else 0o644)
    for parent, dirs, names in os.walk(target):
        for name in dirs + names:
            os.utime(os.path.join(parent, name), (mtime, mtime))


def case_reproducible(options, processes, work):
    """Two copies of a folder made differently (other order, times, parent folder) pack to the same bytes;
    another SOURCE_DATE_EPOCH changes the time fields alone, to that time."""
    source = os.path.join(work, "source")
    sample_tree(source)
    empty_folders(source)
    vietnamese_names(source)
    copies = [os.path.join(work, "first", "release"), os.path.join(work, "elsewhere", "deeper", "copy")]
    copy_differently(source, copies[0], False, 1_600_000_000)
    copy_differently(source, copies[1], True, 1_700_000_000)
    epochs = {"first": 1_650_000_000, "second": 1_750_000_006}
    packages = {}
    for label, copy in (("first", copies[0]), ("second", copies[1])):
        for epoch_label, epoch in epochs.items():
            environment = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
            packages[label, epoch_label] = release_tool.pack(
                options.release, copy, os.path.join(work, f"out-{label}-{epoch_label}"), env=environment)[0]
    for epoch_label in epochs:
        check(read_bytes(packages["first", epoch_label]) == read_bytes(packages["second", epoch_label]),
              f"the two copies pack to the same bytes (SOURCE_DATE_EPOCH {epochs[epoch_label]})")
    first, first_tail = zip_headers.records(packages["first", "first"])
    second, second_tail = zip_headers.records(packages["first", "second"])
    check(len(first) == len(second) and first_tail == second_tail, "the same entries and end records")
    for (local_a, central_a), (local_b, central_b) in zip(first, second):
        for record_a, record_b in ((local_a, local_b), (central_a, central_b)):
            rest_a = {k: v for k, v in record_a.items() if k not in zip_headers.TIME_FIELDS}
            rest_b = {k: v for k, v in record_b.items() if k not in zip_headers.TIME_FIELDS}
            check(rest_a == rest_b, f"{record_a['name']!r}: only the times differ")
    for records, epoch in ((first, epochs["first"]), (second, epochs["second"])):
        when = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
        wanted = (when.year, when.month, when.day, when.hour, when.minute, when.second - when.second % 2)
        for local, central in records:
            for record in (local, central):
                check(zip_headers.dos_time(record["date"], record["time"]) == wanted,
                      f"{record['name']!r}: the time of SOURCE_DATE_EPOCH {epoch} in UTC, {wanted}")


CASES = cases_of(globals())


def main():
    return main_of(CASES, "zento-release-", ("--release", "--headless", "--app", "--ca-dir", "--keys-dir"),
                   releases.adopt_started_apps)


if __name__ == "__main__":
    sys.exit(main())
