#!/usr/bin/env bash
# Extraction benchmark: extract_bench (the package read into memory, then extract_package) against
# `unzip -q` and `7z x` of the same archive from its file, in one run, into a fresh folder each time.
# Wall time by hyperfine, peak RSS by /usr/bin/time -v. The package is built once under the build folder.
#   bench/extract.sh [BUILD_DIR]        RUNS=n sets hyperfine's runs (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
work=$build/bench/extract
out=$work/out
runs=${RUNS:-5}
bench=$build/bin/extract_bench

cmake --build "$build" --target extract_bench -j 4
if [[ ! -f $work/deflate.zip || ! -f $work/deflate64.zip ]]; then
    python3 bench/make_extract_package.py "$work"
fi

peak_rss_kib() {
    rm -rf "$out" && sync
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}

for method in deflate deflate64; do
    package=$work/$method.zip
    commands=(-n zento "$bench $package $out" -n unzip "unzip -q $package -d $out"
              -n 7z "7z x -y -bd -bso0 -o$out $package")
    hyperfine --style basic --runs "$runs" --warmup 1 --prepare "rm -rf $out && sync" \
        --export-json "$work/$method.json" "${commands[@]}"
    {
        echo "zento $(peak_rss_kib "$bench" "$package" "$out")"
        echo "unzip $(peak_rss_kib unzip -q "$package" -d "$out")"
        echo "7z $(peak_rss_kib 7z x -y -bd -bso0 "-o$out" "$package")"
    } >"$work/$method.rss"
done
rm -rf "$out"

python3 - "$work" <<'PY'
import json, os, sys
work = sys.argv[1]
for method in ("deflate", "deflate64"):
    results = {r["command"]: r for r in json.load(open(os.path.join(work, f"{method}.json")))["results"]}
    rss = dict(line.split() for line in open(os.path.join(work, f"{method}.rss")))
    package_mib = os.path.getsize(os.path.join(work, f"{method}.zip")) / 2**20
    zento = results["zento"]["mean"]
    print(f"{method}: package {package_mib:.0f} MiB")
    for name, result in results.items():
        print(f"  {name:6} {result['mean']:6.2f} s ± {result['stddev']:.2f}   zento/{name} = {zento / result['mean']:.2f}"
              f"   peak RSS {int(rss[name]) / 1024:6.1f} MiB")
    print(f"  zento peak RSS - package = {int(rss['zento']) / 1024 - package_mib:.1f} MiB")
PY
