"""The ranged fetch of the Windows build (curl over mbedTLS) under Wine: nginx on 127.0.0.1 serves 32 ranges
twice over one client, the bytes right and the 64 requests on at most four kept connections; the scripted
server cuts one range twice, and the requests that follow start where the answers before them ended, under
If-Range; a host that answers a ranged request with the whole file gives no ranges.

    python3 -m tests.windows.range_fetch_wine WINE PROBE_EXE
"""

import os
import subprocess
import sys

from harness import servers, wine
from harness.wine import windows_path

RUN_LIMIT = 120
FILE_SIZE = 3 * 1024 * 1024 + 17
RANGES = [(offset, 1000) for offset in range(0, FILE_SIZE - 1000, 100_000)]
CUT_FILE_SIZE = 10_000
MOST_CONNECTIONS = 4


def pattern(size):
    return bytes(i * 7 % 251 for i in range(size))


def probe(wine_exe, probe_exe, ca, url, size, out, ranges):
    result = subprocess.run([wine_exe, probe_exe, windows_path(os.path.join(ca, "ca.pem")), url, str(size),
                             windows_path(out)] + [f"{offset}:{length}" for offset, length in ranges],
                            capture_output=True, timeout=RUN_LIMIT)
    lines = result.stdout.decode("utf-8", errors="replace").splitlines()
    return lines[-1] if lines else result.stderr.decode("utf-8", errors="replace")


def field(line, name):
    start = line.index(name + "=") + len(name) + 1
    end = line.find(" ", start)
    return line[start:] if end < 0 else line[start:end]


def nginx_failures(wine_exe, probe_exe, work, ca, processes):
    root = os.path.join(work, "site")
    os.makedirs(root)
    content = pattern(FILE_SIZE)
    with open(os.path.join(root, "file.bin"), "wb") as out:
        out.write(content)
    server = servers.start_nginx(processes, os.path.join(work, "nginx"), root, ca)
    out = os.path.join(work, "nginx-out.bin")
    last = probe(wine_exe, probe_exe, ca, server.url("/file.bin"), FILE_SIZE, out, RANGES)
    if last != "fetched":
        return [f"nginx: {last!r}"]
    failures = []
    with open(out, "rb") as got:
        if got.read() != b"".join(content[offset:offset + length] for offset, length in RANGES):
            failures.append("nginx: the bytes fetched are not the ranges'")
    log = [line for line in server.access_log() if line.startswith("GET /file.bin 206 ")]
    connections = {field(line, "connection") for line in log}
    print(f"nginx: {len(log)} ranged requests on {len(connections)} connections")
    if len(log) != 2 * len(RANGES):
        failures.append(f"nginx: {len(log)} ranged requests, not {2 * len(RANGES)}")
    if not 1 <= len(connections) <= MOST_CONNECTIONS:
        failures.append(f"nginx: {len(connections)} connections for {len(log)} requests")
    return failures


def partial(content, first, last, cut_after=None):
    answer = {"status": 206, "body": content[first:last + 1].decode("latin-1"),
              "headers": [["ETag", '"w1"'], ["Content-Range", f"bytes {first}-{last}/{CUT_FILE_SIZE}"]]}
    if cut_after is not None:
        answer["cut_after"] = cut_after
    return answer


def requests_of(server):
    """(Range, If-Range) of each request the scripted server saw."""
    with open(os.path.join(server.directory, "requests.log"), encoding="latin-1") as log:
        blocks = log.read().split("REQUEST ")[1:]
    seen = []
    for block in blocks:
        headers = dict(line.split(": ", 1) for line in block.splitlines()[1:] if ": " in line)
        seen.append((headers.get("Range"), headers.get("If-Range")))
    return seen


def cut_failures(wine_exe, probe_exe, work, ca, processes):
    content = pattern(CUT_FILE_SIZE)
    answers = {"GET /f bytes=1000-2999": partial(content, 1000, 2999, cut_after=700),
               "GET /f bytes=1700-2999": partial(content, 1700, 2999, cut_after=500),
               "GET /f bytes=2200-2999": partial(content, 2200, 2999),
               "GET /whole bytes=0-99": {"status": 200, "body": content.decode("latin-1")}}
    server = servers.start_scripted(processes, os.path.join(work, "scripted"), ca, answers)
    out = os.path.join(work, "cut-out.bin")
    failures = []
    last = probe(wine_exe, probe_exe, ca, server.url("/f"), CUT_FILE_SIZE, out, [(1000, 2000)])
    seen = requests_of(server)
    print(f"cut twice: {last}; requests {seen[:3]}")
    if last != "fetched":
        failures.append(f"cut twice: {last!r}")
    expected = [("bytes=1000-2999", None), ("bytes=1700-2999", '"w1"'), ("bytes=2200-2999", '"w1"')]
    if seen[:3] != expected:
        failures.append(f"cut twice: requests {seen[:3]}, not {expected}")
    if last == "fetched":
        with open(out, "rb") as got:
            if got.read() != content[1000:3000]:
                failures.append("cut twice: the bytes put together are not the range's")
    whole = probe(wine_exe, probe_exe, ca, server.url("/whole"), CUT_FILE_SIZE, out, [(0, 100)])
    if whole != "no ranges":
        failures.append(f"a 200 to a ranged request: {whole!r}")
    return failures


def run(wine_exe, probe_exe, work, processes):
    ca = os.path.join(work, "ca")
    servers.make_ca(ca)
    return (nginx_failures(wine_exe, probe_exe, work, ca, processes) +
            cut_failures(wine_exe, probe_exe, work, ca, processes))


def main(wine_exe, probe_exe):
    return wine.run_driver("zento-wine-ranges-",
                           lambda work, install, processes: run(wine_exe, probe_exe, work, processes), install=())


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
