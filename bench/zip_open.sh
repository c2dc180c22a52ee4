#!/usr/bin/env bash
# Time to open a package of 100,000 small entries (Archive::open: the central directory and the checks over
# every entry), beside `unzip -l` listing the same archive.
# usage: bench/zip_open.sh [BUILD_DIR] [WORK_DIR]   (WORK_DIR keeps the archive for another run)
set -euo pipefail
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d)}
mkdir -p "$work"
archive=$(realpath "$work")/entries_100k.zip

cmake --build "$build" --target zip-decode-bench -j 4
if [ ! -f "$archive" ]; then
    python3 - "$archive" <<'PY'
import random, sys, zipfile
rng = random.Random(100)
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as zf:
    for i in range(100_000):
        zf.writestr(f"dir{i % 97:02}/sub{i % 13}/file{i:06}.txt", b"entry %d " % i * rng.randrange(1, 40))
PY
fi
"$build/bin/zip-decode-bench" "$archive" 31 | head -n 1
hyperfine --warmup 1 --runs 5 -N "unzip -l $archive" --output=null
