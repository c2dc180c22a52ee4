#!/usr/bin/env python3
"""Builds the extraction benchmark's package in OUT_DIR: about 2,000 files and 600 MB unpacked (binaries from
/usr/lib, text from /usr/include and /usr/lib/python3, some incompressible data), as deflate.zip (Info-ZIP)
and deflate64.zip (7-Zip)."""
import itertools
import os
import random
import shutil
import subprocess
import sys

BINARY_BYTES = 330_000_000
BINARY_FILE_LIMIT = 24_000_000
TEXT_FILES = 650
TEXT_BUNDLES = 230  # text files of about 1 MB, made of many small ones
TEXT_BUNDLE_BYTES = 1_000_000
NOISE_FILES = 30
NOISE_BYTES = 30_000_000


def walk_files(roots):
    for root in roots:
        for directory, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(directory, name)
                if os.path.isfile(path) and not os.path.islink(path):
                    yield path


def is_elf(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) == b"\x7fELF"
    except OSError:
        return False


def copy_binaries(stage):
    total = 0
    count = 0
    for path in walk_files(["/usr/lib"]):
        size = os.path.getsize(path)
        if size < 4096 or size > BINARY_FILE_LIMIT or not is_elf(path):
            continue
        target = os.path.join(stage, "bin", os.path.relpath(path, "/usr/lib"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(path, target)
        total += size
        count += 1
        if total >= BINARY_BYTES:
            break
    return count, total


def copy_text(stage):
    sources = [p for p in walk_files(["/usr/include", "/usr/lib/python3"]) if p.endswith((".h", ".py"))]
    total = 0
    for path in sources[:TEXT_FILES]:
        target = os.path.join(stage, "text", path.lstrip("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(path, target)
        total += os.path.getsize(path)
    bundle = os.path.join(stage, "text", "bundles")
    os.makedirs(bundle, exist_ok=True)
    source = itertools.cycle(sources[TEXT_FILES:])
    for index in range(TEXT_BUNDLES):
        with open(os.path.join(bundle, f"bundle{index:03}.txt"), "wb") as out:
            while out.tell() < TEXT_BUNDLE_BYTES:
                with open(next(source), "rb") as f:
                    out.write(f.read())
            total += out.tell()
    return TEXT_FILES + TEXT_BUNDLES, total


def write_noise(stage):
    generator = random.Random(20261220)
    os.makedirs(os.path.join(stage, "media"), exist_ok=True)
    for index in range(NOISE_FILES):
        with open(os.path.join(stage, "media", f"asset{index:02}.bin"), "wb") as out:
            out.write(generator.randbytes(NOISE_BYTES // NOISE_FILES))
    return NOISE_FILES, NOISE_BYTES


def main(out_dir):
    stage = os.path.join(out_dir, "stage")
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(stage)
    for label, (count, size) in (("binaries", copy_binaries(stage)), ("text", copy_text(stage)),
                                 ("noise", write_noise(stage))):
        print(f"{label}: {count} files, {size / 1e6:.0f} MB")
    for name in ("deflate.zip", "deflate64.zip"):
        if os.path.exists(os.path.join(out_dir, name)):
            os.remove(os.path.join(out_dir, name))
    subprocess.run(["zip", "-q", "-r", "-6", "../deflate.zip", "."], cwd=stage, check=True)
    subprocess.run(["7z", "a", "-bd", "-bso0", "-tzip", "-mm=Deflate64", "../deflate64.zip", "."], cwd=stage,
                   check=True)
    for name in ("deflate.zip", "deflate64.zip"):
        print(f"{name}: {os.path.getsize(os.path.join(out_dir, name)) / 1e6:.0f} MB")


if __name__ == "__main__":
    main(sys.argv[1])
