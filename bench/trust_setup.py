"""The cost of trust at start: download_bench fetching a 1 KiB file (a HEAD and a GET, each a fresh TLS
connection, as every run's first requests) from nginx on 127.0.0.1, one build against another.

    python3 -m bench.trust_setup BUILD_DIR PREVIOUS_BUILD_DIR [ROUNDS = 41]    (from the repository root)

Each round starts a new process of each build, taking turns; prints the medians of wall time and of CPU time
(user + system) with the fastest and slowest round, and the load average before and after. The server's chain
ends in the test CA, which both builds take as an extra root.
"""

import os
import sys
import tempfile

from bench.suite import alternate, load_text
from harness import servers
from harness.processes import Processes, end_on_signals

FILE_SIZE = 1024


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    builds = {"this build": sys.argv[1], "previous build": sys.argv[2]}
    rounds = int(sys.argv[3]) if len(sys.argv) == 4 else 41
    end_on_signals()
    processes = Processes()
    try:
        with tempfile.TemporaryDirectory(prefix="zento-trust-") as work:
            ca_dir, root, server = servers.start_site(processes, work)
            os.makedirs(root)
            with open(os.path.join(root, "small.bin"), "wb") as out:
                out.write(os.urandom(FILE_SIZE))
            url = server.url("/small.bin")
            commands = {name: [os.path.join(build, "bin", "download_bench"), url, os.path.join(ca_dir, "ca.pem")]
                        for name, build in builds.items()}
            print(f"load average before: {load_text()}")
            runs = alternate(commands, rounds)
            print(f"load average after:  {load_text()}")
    finally:
        processes.stop_all()
    for name, run in runs.items():
        print(f"{name:15} wall {run.wall.median * 1000:6.1f} ms ({run.wall.low * 1000:.1f}–{run.wall.high * 1000:.1f})"
              f"  cpu {run.cpu.median * 1000:6.1f} ms ({run.cpu.low * 1000:.1f}–{run.cpu.high * 1000:.1f})"
              f"  {rounds} rounds")


if __name__ == "__main__":
    main()
