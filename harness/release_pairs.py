"""Pairs of release folders, A (installed) and B (the next release), for the differential update's tests and
benchmarks, each made once into a cache folder (a build directory's) and reused while its recipe is the same.

    big_file_pair(cache)       assets/big.bin of 200 MiB; B with 1 MiB inserted in its middle
    executable_pair(cache)     bin/engine.dll of 50 MB of real machine code; B with 2 % of its bytes changed in
                               scattered places, as a rebuild moves addresses
    tree_pair(cache, stage)    the extraction benchmark's tree (bench/make_extract_package.py); B with 20 of its
                               2,000 files (1 %) changed: a few bytes rewritten, files rebuilt, text edited
    zstd_patch_size(cache, pair, name)  the bytes `zstd -19 --long=27 --patch-from=A B` makes of one file

The content is deterministic (seeded generators; the machine code is the system's /usr/lib, so it is the same
from run to run on one machine). A pair's folders hold its files only; a test adds the application.
"""

import fcntl
import os
import random
import shutil
import struct
import subprocess

from bench.make_extract_package import is_elf, walk_files

MIB = 1 << 20
BIG_FILE = "assets/big.bin"
BIG_SIZE = 200 * MIB
BIG_INSERTED = MIB
# 64 symbols a byte: Zstandard keeps about 3/4 of it, so that a fetch of much more than the chunks around the
# change shows in the compressed bytes too.
SYMBOLS = bytes(range(0x30, 0x70))
EXECUTABLE = "bin/engine.dll"
EXECUTABLE_SIZE = 50_000_000
EXECUTABLE_CHANGED_SHARE = 0.02
# Rebuilt machine code: addresses move by small amounts, 4-byte words rewritten a few dozen bytes apart.
ADDRESS_SHIFTS = (0x10, 0x40, 0x100, 0x1000, -0x20)
TREE_CHANGES = 20
RECIPE_FILE = ".recipe"


class Pair:
    """Two release folders and the names (relative, '/'-separated) of the files that differ between them."""

    def __init__(self, a, b, changed):
        self.a = a
        self.b = b
        self.changed = changed


def cached(folder, recipe, make):
    """folder as make(folder) fills it, made anew unless it was made by the same recipe (a text); one maker
    at a time (tests run in parallel share the cache)."""
    os.makedirs(os.path.dirname(folder), exist_ok=True)
    with open(folder + ".lock", "w", encoding="ascii") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        stamp = os.path.join(folder, RECIPE_FILE)
        if os.path.exists(stamp):
            with open(stamp, encoding="utf-8") as made:
                if made.read() == recipe:
                    return folder
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        make(folder)
        with open(stamp, "w", encoding="utf-8") as out:
            out.write(recipe)
    return folder


def write_file(folder, name, data):
    path = os.path.join(folder, *name.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def symbols(generator, size):
    """size bytes of SYMBOLS, each drawn at random."""
    table = bytes(SYMBOLS[i % len(SYMBOLS)] for i in range(256))
    return generator.randbytes(size).translate(table)


def pair_of(folder, files_a, files_b):
    """The pair folder/a, folder/b holding {name: bytes} each, made by the caller's recipe."""
    for side, files in (("a", files_a), ("b", files_b)):
        for name, data in files.items():
            write_file(os.path.join(folder, side), name, data)


def big_file_pair(cache):
    folder = os.path.join(cache, "big-file")
    recipe = f"symbols:{len(SYMBOLS)} size:{BIG_SIZE} inserted:{BIG_INSERTED} seed:31"

    def make(folder):
        generator = random.Random(31)
        old = symbols(generator, BIG_SIZE)
        middle = BIG_SIZE // 2
        new = old[:middle] + symbols(generator, BIG_INSERTED) + old[middle:]
        readme = b"Big data release\n"
        pair_of(folder, {BIG_FILE: old, "readme.txt": readme}, {BIG_FILE: new, "readme.txt": readme})

    cached(folder, recipe, make)
    return Pair(os.path.join(folder, "a"), os.path.join(folder, "b"), [BIG_FILE])


def machine_code(size):
    """size bytes of the system's shared libraries, one after the other in the order of a sorted walk."""
    parts, total = [], 0
    for path in walk_files(["/usr/lib"]):
        if total >= size:
            break
        if os.path.getsize(path) >= 4096 and is_elf(path):
            with open(path, "rb") as f:
                parts.append(f.read(size - total))
            total += len(parts[-1])
    data = b"".join(parts)
    if len(data) < size:
        raise RuntimeError(f"only {len(data)} bytes of shared libraries in /usr/lib, {size} wanted")
    return data


def rebuilt(old, share, seed):
    """old with share of its bytes changed as a rebuild changes machine code: little-endian 4-byte words at
    places drawn at random over the whole file, each moved by one of ADDRESS_SHIFTS."""
    generator = random.Random(seed)
    new = bytearray(old)
    wanted = int(len(old) * share)
    changed = 0
    while changed < wanted:
        position = generator.randrange(len(old) - 4)
        before = differing(old, new, position)
        word = struct.unpack_from("<I", new, position)[0]
        struct.pack_into("<I", new, position, (word + generator.choice(ADDRESS_SHIFTS)) & 0xFFFFFFFF)
        changed += differing(old, new, position) - before
    return bytes(new)


def differing(old, new, position):
    return sum(a != b for a, b in zip(old[position:position + 4], new[position:position + 4]))


def executable_pair(cache):
    folder = os.path.join(cache, "executable")
    recipe = f"machine code:{EXECUTABLE_SIZE} share:{EXECUTABLE_CHANGED_SHARE} shifts:{ADDRESS_SHIFTS} seed:7"

    def make(folder):
        old = machine_code(EXECUTABLE_SIZE)
        readme = b"Engine release\n"
        pair_of(folder, {EXECUTABLE: old, "readme.txt": readme},
                {EXECUTABLE: rebuilt(old, EXECUTABLE_CHANGED_SHARE, 7), "readme.txt": readme})

    cached(folder, recipe, make)
    return Pair(os.path.join(folder, "a"), os.path.join(folder, "b"), [EXECUTABLE])


def zstd_patch_size(cache, pair, name):
    """The size of what `zstd -19 --long=27 --patch-from=A/name B/name` writes, measured once per pair."""
    path = os.path.join(cache, "zstd-patch-" + name.replace("/", "_") + ".size")
    old, new = (os.path.join(side, *name.split("/")) for side in (pair.a, pair.b))
    made_after = max(os.path.getmtime(old), os.path.getmtime(new))
    if not os.path.exists(path) or os.path.getmtime(path) < made_after:
        patch = path + ".zst"
        subprocess.run(["zstd", "-q", "-f", "-19", "--long=27", "--patch-from=" + old, new, "-o", patch],
                       check=True, stderr=subprocess.DEVNULL)
        with open(path, "w", encoding="ascii") as out:
            out.write(str(os.path.getsize(patch)))
        os.remove(patch)
    with open(path, encoding="ascii") as size:
        return int(size.read())


# --- the extraction benchmark's tree, 1 % of it changed ---
def few_bytes_rewritten(data, generator):
    """A build stamp rewritten: 16 bytes at three places."""
    new = bytearray(data)
    for _ in range(3):
        position = generator.randrange(len(data) - 16)
        new[position:position + 16] = generator.randbytes(16)
    return bytes(new)


def relinked(data, generator):
    """Rebuilt machine code: 4 KiB of new code near the start moves what follows, and 2 % of the words move."""
    at = min(len(data) // 8, 65536)
    return rebuilt(data[:at] + generator.randbytes(4096) + data[at:], EXECUTABLE_CHANGED_SHARE,
                   generator.randrange(1 << 30))


def text_edited(data, generator):
    """A few lines added and one changed, in three places."""
    lines = data.split(b"\n")
    for _ in range(3):
        at = generator.randrange(len(lines))
        lines[at:at + 1] = [b"# changed in the next release: " + lines[at][:40], b"value = %d" % at]
    return b"\n".join(lines)


def regenerated(data, generator):
    """Data made anew, of the same size."""
    return generator.randbytes(len(data))


# (the tree's folder, how many of its files, the change), in the order they are chosen.
TREE_CHANGE_KINDS = (("bin", 8, few_bytes_rewritten), ("bin", 4, relinked), ("text", 6, text_edited),
                     ("media", 2, regenerated))


def tree_files(stage, top):
    """The files below stage/top, '/'-separated names relative to stage, sorted."""
    return sorted(os.path.relpath(path, stage).replace(os.sep, "/")
                  for path in walk_files([os.path.join(stage, top)]))


def chosen_changes(stage):
    """[(name, change)]: TREE_CHANGES files of the stage, evenly spread over each folder's sorted files."""
    chosen = []
    for top, count, change in TREE_CHANGE_KINDS:
        names = [name for name in tree_files(stage, top) if name not in dict(chosen)]
        step = len(names) // (count + 1)
        chosen += [(names[step * (i + 1)], change) for i in range(count)]
    assert len(chosen) == TREE_CHANGES
    return chosen


def tree_pair(cache, stage):
    """A is stage linked (cp -al: never written to), B a linked copy of A whose changed files are new files."""
    folder = os.path.join(cache, "tree")
    recipe = (f"stage:{os.path.abspath(stage)} made:{os.path.getmtime(stage)} kinds:"
              f"{[(top, count, change.__name__) for top, count, change in TREE_CHANGE_KINDS]} seed:20")

    def make(folder):
        subprocess.run(["cp", "-al", stage, os.path.join(folder, "a")], check=True)
        subprocess.run(["cp", "-al", os.path.join(folder, "a"), os.path.join(folder, "b")], check=True)
        generator = random.Random(20)
        for name, change in chosen_changes(stage):
            path = os.path.join(folder, "b", *name.split("/"))
            with open(path, "rb") as f:
                data = f.read()
            os.remove(path)  # the link to A's file, not A's file
            write_file(os.path.join(folder, "b"), name, change(data, generator))

    cached(folder, recipe, make)
    changed = [name for name, _ in chosen_changes(stage)]
    return Pair(os.path.join(folder, "a"), os.path.join(folder, "b"), changed)


# --- a small release of every kind of change, for the cases that need no size ---
SMALL_CHUNKED = "data/levels.pak"  # above the size from which an entry is cut into chunks
SMALL_CHUNKED_SIZE = 12 * MIB
SMALL_ADDED = "data/new-pack.pak"  # only in B: fetched whole, from nothing
SMALL_ADDED_SIZE = 4 * MIB
SMALL_REMOVED = "plugins/old.dll"  # only in A
SMALL_LIBRARY = "bin/core.dll"
SMALL_TEXTS = 24


def small_pair(cache):
    """A and B of some 30 files: texts (one edited), a library relinked, a chunked data file with 100 KiB
    rewritten in its middle, a file added, one removed, the rest the same."""
    folder = os.path.join(cache, "small")
    recipe = f"texts:{SMALL_TEXTS} chunked:{SMALL_CHUNKED_SIZE} added:{SMALL_ADDED_SIZE} seed:5"
    edited = "docs/notes-03.txt"

    def make(folder):
        generator = random.Random(5)
        texts = {f"docs/notes-{i:02}.txt": b"".join(b"line %d of notes %d: %s\n" % (n, i, symbols(generator, 40))
                                                  for n in range(400)) for i in range(SMALL_TEXTS)}
        library = machine_code(2 * MIB)
        chunked = symbols(generator, SMALL_CHUNKED_SIZE)
        middle = SMALL_CHUNKED_SIZE // 2
        common = dict(texts, **{"Tài liệu/Hướng dẫn.txt": "Xin chào\n".encode()})
        a = dict(common, **{SMALL_LIBRARY: library, SMALL_CHUNKED: chunked, SMALL_REMOVED: machine_code(300_000)})
        b = dict(common, **{SMALL_LIBRARY: relinked(library, generator),
                            SMALL_CHUNKED: chunked[:middle] + symbols(generator, 100 * 1024) + chunked[middle + 100 * 1024:],
                            SMALL_ADDED: symbols(generator, SMALL_ADDED_SIZE),
                            edited: text_edited(texts[edited], generator)})
        pair_of(folder, a, b)

    cached(folder, recipe, make)
    return Pair(os.path.join(folder, "a"), os.path.join(folder, "b"), [edited, SMALL_LIBRARY, SMALL_CHUNKED, SMALL_ADDED])
