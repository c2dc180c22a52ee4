#!/usr/bin/env bash
# A 200 MiB package from nginx on 127.0.0.1 over TLS: download_package (bench/download_bench) against
# `curl -o /dev/null` of the same file, in the same run. Reports the median wall time, MB/s and peak RSS of
# both, and the machine's load around the timed runs.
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
# For context: the same bytes kept in memory (tmpfs), as the updater keeps them; and curl loading the same
# trust as the updater (the embedded roots and the test CA), which the updater decodes at every start.
to_memory=(curl -sS --http1.1 --cacert "$work/ca/ca.pem" -o "$shm_copy" "$url")
cat "$build/generated/mozilla_roots.pem" "$work/ca/ca.pem" >"$work/same_roots.pem"
same_roots=(curl -sS --http1.1 --cacert "$work/same_roots.pem" -o /dev/null "$url")

# The commands take turns, round after round (hyperfine would time each one's runs in a block, and the load
# of a shared machine changes between blocks); one warm-up round first.
echo "load before: $(uptime)"
python3 - "$work/times.json" "$runs" download_package "${ours[*]}" curl "${theirs[*]}" \
    curl_to_memory "${to_memory[*]}" curl_same_roots "${same_roots[*]}" <<'PY'
import json, statistics, subprocess, sys, time
out, runs, pairs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
commands = list(zip(pairs[0::2], pairs[1::2]))
times = {name: [] for name, _ in commands}
for round_ in range(runs + 1):
    turn = commands[round_ % len(commands):] + commands[:round_ % len(commands)]
    for name, command in turn:
        start = time.monotonic()
        subprocess.run(command.split(), check=True, stdout=subprocess.DEVNULL)
        if round_ > 0:
            times[name].append(time.monotonic() - start)
results = [{"command": name, "median": statistics.median(t), "mean": statistics.mean(t),
            "stddev": statistics.stdev(t) if len(t) > 1 else 0.0, "times": t} for name, t in times.items()]
json.dump({"results": results}, open(out, "w"))
PY
echo "load after:  $(uptime)"

peak_rss_kib() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
ours_rss=$(peak_rss_kib "${ours[@]}")
theirs_rss=$(peak_rss_kib "${theirs[@]}")

python3 - "$work/times.json" "$size_mib" "$ours_rss" "$theirs_rss" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
size_mib, ours_rss, theirs_rss = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
ours, theirs = results["download_package"], results["curl"]
mb = size_mib * 1048576 / 1e6
print()
for name, r, rss in (("download_package", ours, ours_rss), ("curl", theirs, theirs_rss)):
    print(f"{name:17} median {r['median']:.3f} s (mean {r['mean']:.3f} ± {r['stddev']:.3f}, "
          f"{len(r['times'])} runs)  {mb / r['median']:7.1f} MB/s  peak RSS {rss / 1024:6.1f} MiB")
for name, note in (("curl_to_memory", "curl into tmpfs"), ("curl_same_roots", "curl with the updater's roots")):
    r = results[name]
    print(f"{name:17} median {r['median']:.3f} s (mean {r['mean']:.3f} ± {r['stddev']:.3f})  "
          f"{mb / r['median']:7.1f} MB/s  ({note}, for context)")
ratio = ours["median"] / theirs["median"]
limit = size_mib + 40
print(f"time ratio of the medians {ratio:.3f} (target <= 1.1): {'ok' if ratio <= 1.1 else 'MISSED'}")
print(f"peak RSS {ours_rss / 1024:.1f} MiB (target <= {limit} MiB): {'ok' if ours_rss / 1024 <= limit else 'MISSED'}")
PY
