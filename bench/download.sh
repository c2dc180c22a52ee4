#!/usr/bin/env bash
# A 200 MiB package from nginx on 127.0.0.1 over TLS: download_package (bench/download_bench) against
# `curl -o /dev/null` of the same file, in the same run. Reports wall time, MB/s and peak RSS of both.
#   bench/download.sh [BUILD_DIR]     (default build/; RUNS=5 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${RUNS:-5}
size_mib=200

cmake --build "$build" --target download_bench >/dev/null
bench_bin="$build/bin/download_bench"

work=$(mktemp -d)
shm_copy=/dev/shm/zento-bench-$$
server_pids=()
cleanup() {
    for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work" "$shm_copy"
}
trap cleanup EXIT

mkdir -p "$work/ca" "$work/root" "$work/server"
python3 tests/servers/test_ca.py "$work/ca"
head -c "${size_mib}M" /dev/urandom >"$work/root/package.zip"
python3 tests/servers/nginx_server.py "$work/server" "$work/root" "$work/ca/localhost.pem" \
    "$work/ca/localhost.key" 900 </dev/null >"$work/server.log" 2>&1 &
for _ in $(seq 200); do [ -f "$work/server/port" ] && break; sleep 0.05; done
[ -f "$work/server/port" ] || { cat "$work/server.log"; exit 1; }
mapfile -t server_pids <"$work/server/pids"
url="https://127.0.0.1:$(cat "$work/server/port")/package.zip"

ours=("$bench_bin" "$url" "$work/ca/ca.pem")
theirs=(curl -sS --http1.1 --cacert "$work/ca/ca.pem" -o /dev/null "$url")
# For context: the same bytes kept in memory (tmpfs), as the updater keeps them.
to_memory=(curl -sS --http1.1 --cacert "$work/ca/ca.pem" -o "$shm_copy" "$url")

hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/times.json" \
    -n download_package "${ours[*]}" -n curl "${theirs[*]}" -n curl_to_memory "${to_memory[*]}"

peak_rss_kib() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
ours_rss=$(peak_rss_kib "${ours[@]}")
theirs_rss=$(peak_rss_kib "${theirs[@]}")

python3 - "$work/times.json" "$size_mib" "$ours_rss" "$theirs_rss" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
size_mib, ours_rss, theirs_rss = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
ours, theirs, to_memory = results["download_package"], results["curl"], results["curl_to_memory"]
mb = size_mib * 1048576 / 1e6
print()
for name, r, rss in (("download_package", ours, ours_rss), ("curl", theirs, theirs_rss)):
    print(f"{name:17} mean {r['mean']:.3f} s ± {r['stddev']:.3f}  {mb / r['mean']:7.1f} MB/s  "
          f"peak RSS {rss / 1024:6.1f} MiB")
print(f"{'curl_to_memory':17} mean {to_memory['mean']:.3f} s ± {to_memory['stddev']:.3f}  "
      f"{mb / to_memory['mean']:7.1f} MB/s  (curl into tmpfs, for context)")
ratio = ours["mean"] / theirs["mean"]
limit = size_mib + 40
print(f"time ratio {ratio:.3f} (target <= 1.1): {'ok' if ratio <= 1.1 else 'MISSED'}")
print(f"peak RSS {ours_rss / 1024:.1f} MiB (target <= {limit} MiB): {'ok' if ours_rss / 1024 <= limit else 'MISSED'}")
PY
