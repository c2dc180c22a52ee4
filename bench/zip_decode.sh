#!/usr/bin/env bash
# Decoding throughput of the ZIP archive reader against `unzip -p` and `7z x -so`, each writing to /dev/null,
# on the same Deflate and Deflate64 archives of real binaries, text and incompressible data.
# usage: bench/zip_decode.sh [BUILD_DIR] [WORK_DIR]   (WORK_DIR keeps the archives for another run)
set -euo pipefail
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d)}
mkdir -p "$work"
work=$(realpath "$work")
tree=$work/tree

if [ ! -d "$tree" ]; then
    mkdir -p "$tree/lib" "$tree/text" "$tree/data"
    # About 250 MB of shared libraries.
    find /usr/lib -type f -name '*.so*' -size +16k 2>/dev/null | sort | awk '{ print }' |
        while read -r file; do
            size=$(stat -c %s "$file")
            total=$(( ${total:-0} + size ))
            [ "$total" -gt 250000000 ] && break
            cp "$file" "$tree/lib/$(echo "${file#/usr/lib/}" | tr / _)"
        done
    python3 - "$tree" <<'PY'
import os, random, sys
tree = sys.argv[1]
rng = random.Random(1)
words = [w.strip() for w in open("/usr/share/dict/words")] if os.path.exists("/usr/share/dict/words") else \
    ["zento", "update", "package", "window", "status", "archive", "entry", "deflate", "extract", "install"]
for i in range(200):
    with open(os.path.join(tree, "text", f"doc{i:03}.txt"), "w") as out:
        out.write("".join(" ".join(rng.choice(words) for _ in range(14)) + "\n" for _ in range(2500)))
for i in range(10):
    with open(os.path.join(tree, "data", f"blob{i}.bin"), "wb") as out:
        out.write(rng.randbytes(3_000_000))
PY
fi
[ -f "$work/deflate.zip" ] || (cd "$tree" && zip -q -r "$work/deflate.zip" .)
[ -f "$work/deflate64.zip" ] || (cd "$tree" && 7z a -tzip -mm=Deflate64 "$work/deflate64.zip" . > /dev/null)
du -sh "$tree" "$work/deflate.zip" "$work/deflate64.zip"

for archive in deflate deflate64; do
    "$build/bin/zip-decode-bench" "$work/$archive.zip" 3
    hyperfine --warmup 1 --runs 5 -N \
        "$build/bin/zip-decode-bench $work/$archive.zip" \
        "unzip -p $work/$archive.zip" \
        "7z x -so $work/$archive.zip" --output=null
done
