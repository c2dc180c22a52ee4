#!/usr/bin/env python3
"""Builds the many-files benchmark's package as OUT_ZIP: 100,000 text files of 0.2–2 KB in 500 folders
(res/NN/MM/, each folder's entries together after its own directory entry, as `zip -r` lists them), Deflate,
about 28 MB (12 MB of it the entries' headers)."""
import os
import random
import sys
import zipfile

FILES = 100_000
OUTER = 25
INNER = 20  # OUTER x INNER folders
SMALLEST = 200
LARGEST = 2_000
LINES = 300  # the lines that the files are made of, as message catalogues and scripts repeat themselves
LINES_PER_FILE = 4


def line_pool(rng):
    letters = "abcdefghijklmnopqrstuvwxyz_"
    return [("".join(rng.choice(letters) for _ in range(rng.randrange(20, 60))) + "\n").encode()
            for _ in range(LINES)]


def text(rng, lines, size):
    chosen = rng.sample(lines, LINES_PER_FILE)
    out = bytearray()
    while len(out) < size:
        out += rng.choice(chosen)
    return bytes(out[:size])


def main(out_zip):
    rng = random.Random(20270102)
    lines = line_pool(rng)
    folders = [f"res/{a:02}/{b:02}/" for a in range(OUTER) for b in range(INNER)]
    per_folder = FILES // len(folders)
    part = out_zip + ".part"
    with zipfile.ZipFile(part, "w", zipfile.ZIP_DEFLATED) as package:
        for folder_index, folder in enumerate(folders):
            package.writestr(folder, b"")
            for n in range(per_folder):
                name = f"{folder}item{folder_index * per_folder + n:06}.txt"
                package.writestr(name, text(rng, lines, rng.randrange(SMALLEST, LARGEST + 1)))
    os.replace(part, out_zip)
    print(f"{os.path.basename(out_zip)}: {FILES} files in {len(folders)} folders, "
          f"{os.path.getsize(out_zip) / 1e6:.0f} MB")


if __name__ == "__main__":
    main(sys.argv[1])
