"""The benchmark suite: every figure next to the standard tool on the same input in the same run.

    python3 -m bench.suite BUILD_DIR RESULTS_MD [--previous PREVIOUS_BUILD_DIR] [--only TEXT ...]

The commands of a figure take turns round by round (after one warm-up round), so that a change in the load of
a shared machine meets all of them alike; each figure is the median of at least 9 rounds, with the spread
(fastest–slowest) beside it. The window's first frame is timed with an Xlib poll, CPU from /proc/<pid>/stat.
With a previous build, its first frame is timed in the same rounds, each test build against a server that it
trusts. Prints one table and writes it to RESULTS_MD with the machine's load average. A figure whose program
is missing says so in its row. With --only, just the figures whose names hold one of the texts, merged into the
table that RESULTS_MD holds (bench/results_table.py): a figure that could not be measured keeps its old row.
"""

# Index of this file:
#   - settings and statistics
#   - the suite's programs and rows
#   - download, extraction and decoding figures
#   - whole run, first frame and CPU figures
#   - the release tool's figures
#   - the differential update's figures
#   - machine and table texts
#   - main

import argparse
import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

from bench import make_many_files_package, results_table
from harness import (REPO, display, pair_release, palette, release_pairs, release_tool, releases, servers,
                     signing)
from harness.processes import (Failure, Processes, check, cpu_seconds, end_on_signals, poll_until, running,
                                     wait_until)
from harness.releases import APP_NAME, MANIFEST_PATH, UPDATER_NAME

# --- settings and statistics ---
DOWNLOAD_MIB = 200
SIGNED_DOWNLOAD_MIB = 120
ROUNDS = 9
DOWNLOAD_ROUNDS = 15
SEGMENT = 26_214_400  # the updater's ranged part
FRAME_ROUNDS = 15
# A pack of the bench tree takes tens of seconds.
PACK_ROUNDS = 3
CPU_SECONDS = 10
CPU_BUDGET = 10.0  # % of one core
FRAME_POLL = 0.001
SLOW_SIZE = 64 * 1024 * 1024
SLOW_SENT = 4 * 1024 * 1024
PORT_WAIT = 180.0  # seconds to wait for the test build's port on a shared machine
SHM_COPY = f"/dev/shm/zento-bench-{os.getpid()}.zip"
DIFFERENTIAL = "Differential update, 1 % of the bench tree changed"
HASH_BUDGET = 1.5e9  # bytes a second the installed files are to be hashed at, on all cores
MANY_FILES = f"{make_many_files_package.FILES:,} small files"  # the package of bench/make_many_files_package.py


class Unavailable(Exception):
    pass


class Stats:
    """Seconds (or another figure) of the measured rounds."""

    def __init__(self, values):
        self.values = list(values)
        self.median = statistics.median(self.values)
        self.low = min(self.values)
        self.high = max(self.values)


class Runs:
    """One command's rounds: wall time and CPU time (user + system, its children included) as Stats, and
    the largest peak RSS in MiB."""

    def __init__(self, wall, cpu, rss):
        self.wall = Stats(wall)
        self.cpu = Stats(cpu)
        self.rss = rss


def alternate(commands, rounds, prepare=None):
    """{name: Runs} of each named command (an argument list), the commands taking turns round by round,
    starting one further on in each round; round 0 warms up."""
    names = list(commands)
    wall = {name: [] for name in names}
    cpu = {name: [] for name in names}
    rss = {name: 0.0 for name in names}
    for round_ in range(rounds + 1):
        turn = round_ % len(names)
        for name in names[turn:] + names[:turn]:
            if prepare:
                subprocess.run(prepare, shell=True, check=True)
            started = time.monotonic()
            child = subprocess.Popen(commands[name], stdout=subprocess.DEVNULL)
            _, status, usage = os.wait4(child.pid, 0)
            elapsed = time.monotonic() - started
            child.returncode = os.waitstatus_to_exitcode(status)
            if child.returncode != 0:
                raise subprocess.CalledProcessError(child.returncode, commands[name])
            if round_ > 0:
                wall[name].append(elapsed)
                cpu[name].append(usage.ru_utime + usage.ru_stime)
                rss[name] = max(rss[name], usage.ru_maxrss / 1024)
    return {name: Runs(wall[name], cpu[name], rss[name]) for name in names}


def quoted(*words):
    return " ".join("'" + str(w).replace("'", "'\\''") + "'" for w in words)


# --- the suite's programs and rows ---
class Suite:
    def __init__(self, build, work, previous=None, only=()):
        self.build = build
        self.previous = previous
        self.only = only
        self.work = work
        self.rows = []
        self.order = []  # every figure of the suite, run or not
        self.unmeasured = set()
        self.processes = Processes()
        self.ca_dir = os.path.join(work, "ca")
        servers.make_ca(self.ca_dir)
        self.ca_file = os.path.join(self.ca_dir, "ca.pem")

    def program(self, name, build=None):
        build = build or self.build
        path = os.path.join(build, "bin", name)
        if not os.access(path, os.X_OK):
            raise Unavailable(f"{name} is not built in {build}")
        return path

    def row(self, figure, measure):
        self.order.append(figure)
        if self.only and not results_table.selected(figure, self.only):
            return
        print(f"bench: {figure} ...", flush=True)
        try:
            ours, theirs, reference, target, note = measure()
            ratio = f"{ours.median / theirs.median:.2f}×"
        except Unavailable as reason:
            ours = theirs = None
            reference, target, note, ratio = "", "", f"not measured: {reason}", "n/a"
            self.unmeasured.add(figure)
        except (subprocess.CalledProcessError, Failure) as error:
            ours = theirs = None
            reference, target, note, ratio = "", "", f"failed: {error}", "n/a"
        self.rows.append((figure, ours, theirs, reference, ratio, target, note))

    def nginx(self, name):
        root = os.path.join(self.work, name + "-root")
        os.makedirs(root, exist_ok=True)
        return root, servers.start_nginx(self.processes, os.path.join(self.work, name + "-server"), root,
                                         self.ca_dir)

    # --- download, extraction and decoding figures ---

    def download_runs(self):
        """The updater's download, curl -o /dev/null and curl keeping the bytes in tmpfs, in the same rounds."""
        if not hasattr(self, "downloads"):
            bench = self.program("download_bench")
            root, server = self.nginx("download")
            with open(os.path.join(root, "package.zip"), "wb") as out:
                for _ in range(DOWNLOAD_MIB):
                    out.write(os.urandom(1 << 20))
            url = server.url("/package.zip")
            curl = ["curl", "-sS", "--http1.1", "--cacert", self.ca_file, "-o"]
            try:
                self.downloads = alternate({"zento": [bench, url, self.ca_file], "curl": curl + ["/dev/null", url],
                                            "curl-shm": curl + [SHM_COPY, url],
                                            "curl-same-requests": self.curl_same_requests(url)}, DOWNLOAD_ROUNDS)
            finally:
                if os.path.exists(SHM_COPY):
                    os.remove(SHM_COPY)
        return self.downloads

    def curl_same_requests(self, url):
        """One curl process making the updater's requests: HEAD, then the ranged parts, each on a fresh
        connection (the server closes every one), the bodies to /dev/null."""
        each = ["--http1.1", "--cacert", self.ca_file, "-H", "Connection: close", "-o", "/dev/null"]
        command = ["curl", "-sS"] + each + ["-I", url]
        size = DOWNLOAD_MIB * 2 ** 20
        for start in range(0, size, SEGMENT):
            command += ["--next"] + each + ["-r", f"{start}-{min(start + SEGMENT, size) - 1}", url]
        return command

    def download(self):
        runs = self.download_runs()
        ours = runs["zento"]
        return (ours.wall, runs["curl"].wall, "curl -o /dev/null", "≤ 1.10×",
                f"{DOWNLOAD_MIB} MiB over TLS; {DOWNLOAD_MIB * 1.048576 / ours.wall.median:.0f} MB/s; "
                f"peak RSS {ours.rss:.0f} MiB, largest of the rounds (budget {DOWNLOAD_MIB + 40})")

    def download_to_memory(self):
        runs = self.download_runs()
        theirs = runs["curl-shm"]
        return (runs["zento"].wall, theirs.wall, "curl -o /dev/shm/…", "≤ 1.00×",
                "the same rounds; curl keeps the bytes in tmpfs as the updater keeps them in memory "
                f"(curl's peak RSS {theirs.rss:.0f} MiB, the file's pages not counted)")

    def download_same_requests(self):
        runs = self.download_runs()
        parts = -(-DOWNLOAD_MIB * 2 ** 20 // SEGMENT)
        return (runs["zento"].wall, runs["curl-same-requests"].wall, f"curl, the same {parts + 1} requests",
                "(context)", f"the same rounds; one curl process sends HEAD and the {parts} ranged GETs of "
                "25 MiB, each on a fresh connection, and keeps nothing (curl offers its TLS session "
                "again, which this nginx does not resume: full handshakes on both sides)")

    def signed_download(self):
        """The updater's download of a package checked against its prehashed signature, as a build with keys
        checks it, against the same download unchecked, in the same rounds."""
        bench = self.program("download_bench")
        keys = os.path.join(self.build, "tests", "e2e", "keys")
        if not os.path.exists(os.path.join(keys, "a.key")):
            raise Unavailable(f"no test key in {keys}")
        root, server = self.nginx("signed-download")
        package = os.path.join(root, "package.zip")
        with open(package, "wb") as out:
            for _ in range(SIGNED_DOWNLOAD_MIB):
                out.write(os.urandom(1 << 20))
        signature = os.path.join(self.work, "package.zip.minisig")
        releases.write_text(signature, signing.sign(package, os.path.join(keys, "a.key"),
                                                    signing.binding(APP_NAME, ())))
        url = server.url("/package.zip")
        runs = alternate({"signed": [bench, url, self.ca_file, os.path.join(keys, "a.pub"), signature],
                          "unsigned": [bench, url, self.ca_file]}, DOWNLOAD_ROUNDS)
        return (runs["signed"].wall, runs["unsigned"].wall, "the same download, unchecked", "≤ 1.05×",
                f"{SIGNED_DOWNLOAD_MIB} MiB from nginx over TLS, the same rounds; minisign prehashed signature, "
                "BLAKE2b-512 on a thread of its own reading the bytes where they land, verified after the last "
                f"(CPU {runs['signed'].cpu.median:.3f} s against {runs['unsigned'].cpu.median:.3f} s)")

    def extract_packages(self):
        directory = os.path.join(self.build, "bench", "extract")
        if not all(os.path.exists(os.path.join(directory, m + ".zip")) for m in ("deflate", "deflate64")):
            print("bench: making the extraction packages (once, kept in " + directory + ")", flush=True)
            subprocess.run([sys.executable, os.path.join(REPO, "bench", "make_extract_package.py"),
                            directory], check=True, stdout=subprocess.DEVNULL)
        return directory

    def many_files_package(self):
        path = os.path.join(self.build, "bench", "many-files.zip")
        if not os.path.exists(path):
            print("bench: making the many-files package (once, kept as " + path + ")", flush=True)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            subprocess.run([sys.executable, os.path.join(REPO, "bench", "make_many_files_package.py"), path],
                           check=True, stdout=subprocess.DEVNULL)
        return path

    def extract_runs(self, package, tool):
        bench = self.program("extract_bench")
        out = os.path.join(self.work, "extract-out")
        theirs = (["unzip", "-q", package, "-d", out] if tool == "unzip"
                  else ["7z", "x", "-y", "-bd", "-bso0", "-o" + out, package])
        runs = alternate({"zento": [bench, package, out], tool: theirs}, ROUNDS, prepare=f"rm -rf {quoted(out)}")
        shutil.rmtree(out, ignore_errors=True)
        return runs["zento"].wall, runs[tool].wall

    def extract(self, method, tool):
        package = os.path.join(self.extract_packages(), method + ".zip")
        size = os.path.getsize(package) / 2 ** 20
        target = "≤ 0.45×" if tool == "unzip" else "≤ 0.60×"
        return (*self.extract_runs(package, tool), tool, target,
                f"{size:.0f} MiB package, about 600 MB unpacked; ours reads the file into memory first")

    def extract_many_files(self):
        package = self.many_files_package()
        return (*self.extract_runs(package, "unzip"), "unzip", "≤ 0.60×",
                f"{os.path.getsize(package) / 2 ** 20:.0f} MiB package, 0.2–2 KB each in 500 folders; ours "
                "reads the file into memory first")

    def decode(self, package, tool):
        """The ZIP reader decoding every entry of package (its CRC-32 checked, the bytes dropped) against
        `unzip -p` or `7z x -so` writing them to /dev/null. zip-decode-bench also times one more open by
        itself."""
        bench = self.program("zip-decode-bench")
        options = ["-p"] if tool == "unzip" else ["x", "-so"]
        runs = alternate({"zento": [bench, package], tool: [tool, *options, package]}, ROUNDS)
        return runs["zento"].wall, runs[tool].wall, " ".join([tool, *options])

    def decode_method(self, method, tool):
        package = os.path.join(self.extract_packages(), method + ".zip")
        size = os.path.getsize(package) / 2 ** 20
        return (*self.decode(package, tool), "(context)",
                f"the extraction's {size:.0f} MiB package decoded, nothing written; ours reads the file into "
                "memory first")

    def decode_many_entries(self):
        return (*self.decode(self.many_files_package(), "unzip"), "(context)",
                f"the extraction's package of {MANY_FILES}, decoded: the central directory and its checks, then "
                "every entry, nothing written")

    # --- whole run, first frame and CPU figures ---

    def whole_site(self):
        """The whole runs' nginx and its root, started once for their rows, which follow each other (far within
        its time limit)."""
        if not hasattr(self, "whole_server"):
            self.whole_root, self.whole_server = self.nginx("whole")
        return self.whole_root, self.whole_server

    def whole_package(self, source=None):
        """The whole runs' package made of source (the extraction's Deflate package unless given) with Zento.exe
        added, an executable that starts and ends at once, copied once onto their site: (its URL path, its
        file)."""
        source = source or os.path.join(self.extract_packages(), "deflate.zip")
        root, _ = self.whole_site()
        url_path = "/packages/" + os.path.basename(source)
        package = releases.served_path(root, url_path)
        if not os.path.exists(package):
            os.makedirs(os.path.dirname(package), exist_ok=True)
            shutil.copyfile(source, package)
            app = os.path.join(self.work, "whole-stage", APP_NAME)
            if not os.path.exists(app):
                os.makedirs(os.path.dirname(app))
                releases.copy_executable("/bin/true", app)
            subprocess.run(["zip", "-q", "-j", package, app], check=True)
        return url_path, package

    def whole_manifest(self, name, package_path, signature=None):
        """The URL of a manifest on the whole runs' site, named name, for the package at package_path."""
        root, server = self.whole_site()
        path = f"/versions/{name}/id/12"
        releases.write_text(releases.served_path(root, path),
                            releases.manifest(server.url(package_path), files_to_delete=(), signature=signature))
        return server.url(path)

    def whole_runs(self, commands):
        """alternate over commands, each a function of the install folder that it fills, emptied before every
        command."""
        install = os.path.join(self.work, "whole-install")
        runs = alternate({name: command(install) for name, command in commands.items()}, ROUNDS,
                         prepare=f"rm -rf {quoted(install)} && mkdir {quoted(install)}")
        shutil.rmtree(install, ignore_errors=True)
        return runs

    def headless_run(self, headless, manifest_url):
        """The command of a headless run from manifest_url, as a function of the install folder."""
        return lambda install: [headless, "--manifest-url", manifest_url, "--ca-file", self.ca_file, "--install-dir",
                                install]

    def whole_run(self, source=None):
        """The headless run against the curl + unzip script over the package made of source (the extraction's
        Deflate package unless given)."""
        headless = self.program("zento-headless")
        package_path, package = self.whole_package(source)
        url = self.whole_manifest(os.path.splitext(os.path.basename(package))[0], package_path)
        script = os.path.join(REPO, "bench", "whole_run.sh")
        runs = self.whole_runs({"zento": self.headless_run(headless, url),
                                "curl+unzip": lambda install: [script, url, self.ca_file, install]})
        return (runs["zento"].wall, runs["curl+unzip"].wall, "curl + unzip script", "≤ 0.60×",
                f"manifest, {os.path.getsize(package) / 2 ** 20:.0f} MiB package in ranged parts, extraction, "
                "launch")

    def whole_run_signed(self):
        """The headless test build that holds the test keys, the whole run's package signed by one of them,
        against the build without keys on the same package unsigned."""
        signed = self.program("zento-headless-signed")
        unsigned = self.program("zento-headless")
        secret = os.path.join(self.build, "tests", "e2e", "keys", "a.key")
        if not os.path.exists(secret):
            raise Unavailable(f"no test key {secret}")
        package_path, package = self.whole_package()
        signature = signing.sign(package, secret, signing.signed_comment(APP_NAME, ()))
        runs = self.whole_runs({
            "signed": self.headless_run(signed, self.whole_manifest("deflate-signed", package_path, signature)),
            "unsigned": self.headless_run(unsigned, self.whole_manifest("deflate", package_path))})
        return (runs["signed"].wall, runs["unsigned"].wall, "the same run, package unsigned, build without keys",
                "≤ 1.05×", f"minisign prehashed signature, {os.path.getsize(package) / 2 ** 20:.0f} MiB package "
                "hashed as it arrives and verified before extraction")

    def whole_run_many_files(self):
        return self.whole_run(self.many_files_package())

    def open_display(self):
        if not hasattr(self, "x"):
            self.screen = display.start_xvfb(self.processes)
            self.x_env = dict(self.screen.env, LIBGL_ALWAYS_SOFTWARE="1")
            self.x = display.XClient(self.screen.name)
        return self.x

    def updater_install(self, build=None, name="window-install"):
        updater = self.program("zento_updater_e2e", build)
        install = os.path.join(self.work, name)
        if not os.path.exists(install):
            os.makedirs(install)
            releases.copy_executable(updater, os.path.join(install, UPDATER_NAME))
        return os.path.join(install, UPDATER_NAME)

    def e2e_port(self, build=None):
        """The port the test build of the updater in build (ours when not given) was built for."""
        port = cache_entry(build or self.build, "ZENTO_E2E_PORT")
        if port is None:
            raise Unavailable("the build has no end-to-end test build")
        return int(port)

    def slow_server(self, build=None):
        """The server of the test build in build (ours when not given): a package that stops arriving after
        SLOW_SENT bytes, with a certificate of the test CA that this build trusts. Each build directory makes
        its own CA, so another build's server is stopped first: a test build that meets a certificate it
        does not trust fails at once and shows its error screen instead of the download."""
        build = build or self.build
        if getattr(self, "slow_build", None) != build:
            if hasattr(self, "slow"):
                self.slow.stop()
                del self.slow
            port = self.e2e_port(build)
            if not poll_until(lambda: servers.port_is_free(port), timeout=PORT_WAIT, pause=0.05):
                raise Unavailable(f"port {port} stayed in use for {PORT_WAIT:.0f} s (end-to-end tests running?)")
            ca_dir = os.path.join(build, "tests", "e2e", "ca")
            if not os.path.exists(os.path.join(ca_dir, "localhost.pem")):
                raise Unavailable(f"no test CA in {ca_dir}")
            directory = tempfile.mkdtemp(prefix="slow-", dir=self.work)
            self.slow = servers.start_stalling_server(self.processes, directory, ca_dir, port, SLOW_SIZE, SLOW_SENT)
            self.slow_build = build
        return self.slow

    def time_to_frame(self, command, title, painted):
        x = self.open_display()
        started = time.monotonic()
        try:
            with running(command, env=self.x_env, cwd=self.work, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) as child:
                while x.painted_window(title, painted) is None:
                    if child.poll() is not None or time.monotonic() - started > 20:
                        raise Failure(f"{command[0]} showed no window")
                    time.sleep(FRAME_POLL)
                return time.monotonic() - started
        finally:
            time.sleep(0.2)

    def frame_runs(self):
        """Process start to first frame: the updater, xmessage and the previous build's updater when given,
        taking turns round by round."""
        if not hasattr(self, "frames"):
            updater = self.updater_install()
            card = (palette.WINDOW_TITLE, lambda pixel: pixel == palette.CARD)
            # Each command with the build whose server it needs (none for xmessage).
            commands = {"zento": (self.build, [updater], *card),
                        "xmessage": (None, ["xmessage", "-center", "Zento"], "xmessage",
                                     lambda pixel: pixel != (0, 0, 0))}
            if self.previous:
                commands["previous"] = (self.previous, [self.updater_install(self.previous, "previous-install")],
                                        *card)
            names = list(commands)
            times = {name: [] for name in names}
            for round_ in range(FRAME_ROUNDS + 1):
                turn = round_ % len(names)
                for name in names[turn:] + names[:turn]:
                    build, *frame = commands[name]
                    if build:
                        self.slow_server(build)
                    seconds = self.time_to_frame(*frame)
                    if round_ > 0:
                        times[name].append(seconds)
            self.frames = {name: Stats(values) for name, values in times.items()}
        return self.frames

    def first_frame(self):
        frames = self.frame_runs()
        return (frames["zento"], frames["xmessage"], "xmessage (plain Xlib)", "≤ 135 ms",
                "process start to the window mapped with its first frame painted, Xvfb, Mesa software GL")

    def first_frame_against_previous(self):
        if not self.previous:
            raise Unavailable("no previous build given (--previous BUILD_DIR)")
        frames = self.frame_runs()
        return (frames["zento"], frames["previous"], f"previous build ({build_label(self.previous)})", "≤ 1.00×",
                "the same rounds as the row above, the previous build's test updater taking its turn")

    def cpu(self):
        updater = self.updater_install()
        self.slow_server()
        x = self.open_display()
        shares = []
        for _ in range(ROUNDS):
            with running([updater], env=self.x_env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL) as child:
                wait_until(lambda: x.painted_window(palette.WINDOW_TITLE, lambda p: p == palette.CARD), "the window")
                time.sleep(1)  # past the start-up, into the stalled download
                before, start = cpu_seconds(child.pid), time.monotonic()
                time.sleep(CPU_SECONDS)
                check_running(child)
                screen = self.screen
                origin = screen.window_origin(screen.find_window(child, palette.WINDOW_TITLE))
                image = screen.grab(origin, palette.WINDOW_SIZE)
                check(palette.is_status_screen(image) and palette.bar_fill(image) > 0,
                      "the updater was not on its status screen, downloading")
                shares.append(100 * (cpu_seconds(child.pid) - before) / (time.monotonic() - start))
        return (Stats(shares), Stats([CPU_BUDGET]), "budget (no standard tool)", "≤ 1.00×",
                f"% of one core over {CPU_SECONDS} s of a stalled download, redrawing every frame; "
                "ratio against the 10 % budget")


    # --- the release tool's figures ---

    def release_packages(self):
        """The extraction benchmark's tree with Zento.exe (an executable that ends at once), packed once by
        zento-release (Zstandard, its default) and once by zip -9 -r -X: ({name: package path}, pack's
        manifest, the folder)."""
        if not hasattr(self, "packed"):
            tool = self.program("zento-release")
            self.release = os.path.join(self.work, "release")
            subprocess.run(["cp", "-al", os.path.join(self.extract_packages(), "stage"), self.release], check=True)
            releases.copy_executable("/bin/true", os.path.join(self.release, APP_NAME))
            out = os.path.join(self.work, "packed")
            package, self.pack_manifest, _ = release_tool.pack(tool, self.release, out,
                                                               "https://127.0.0.1/packages/zstd.zip", exe=APP_NAME)
            subprocess.run(zip_nine(self.release, os.path.join(out, "zip9.zip")), check=True)
            self.packed = {"zstd": package, "zip9": os.path.join(out, "zip9.zip")}
        return self.packed, self.pack_manifest, self.release

    def release_size(self):
        packed, _, _ = self.release_packages()
        ours, theirs = (os.path.getsize(packed[name]) for name in ("zstd", "zip9"))
        return (Stats([ours]), Stats([theirs]), "zip -9 -r -X", "≤ 0.82×",
                "the extraction benchmark's tree (about 600 MB, 2,000 files), Zstandard at pack's default level "
                "against Deflate at zip's highest")

    def previous_tool(self):
        """The previous build's zento-release, which writes each entry as one Zstandard frame."""
        tool = os.path.join(self.previous or "", "bin", "zento-release")
        if not self.previous or not os.path.exists(tool):
            raise Unavailable("no previous build with bin/zento-release given (--previous BUILD_DIR)")
        return tool

    def release_size_against_previous(self):
        tool = self.previous_tool()
        packed, _, release = self.release_packages()
        out = os.path.join(self.work, "packed-previous")
        package, _, _ = release_tool.pack(tool, release, out, "https://127.0.0.1/packages/zstd.zip", exe=APP_NAME)
        return (Stats([os.path.getsize(packed["zstd"])]), Stats([os.path.getsize(package)]),
                f"previous build ({build_label(self.previous)})", "≤ 1.02×",
                "the same tree; entries above 4 MiB in one frame per content-defined chunk against one frame each")

    def release_pack_time_against_previous(self):
        tool = self.previous_tool()
        _, _, release = self.release_packages()
        outs = {name: os.path.join(self.work, f"pack-{name}-timed") for name in ("pack", "previous")}
        commands = {name: [program, "pack", "--new", release, "--url", "https://127.0.0.1/packages/zstd.zip",
                           "--exe", APP_NAME, "--out", outs[name], "--quiet"]
                    for name, program in (("pack", self.program("zento-release")), ("previous", tool))}
        runs = alternate(commands, PACK_ROUNDS, prepare=f"rm -rf {quoted(*outs.values())}")
        return (runs["pack"].wall, runs["previous"].wall, f"previous build ({build_label(self.previous)})",
                "≤ 1.10×", "the same tree, no previous release: chunked frames, content hashes, the index written "
                "and checked against the package")

    def release_pack_time(self):
        _, _, release = self.release_packages()
        out, zipped = os.path.join(self.work, "pack-timed"), os.path.join(self.work, "zip9-timed.zip")
        tool = self.program("zento-release")
        commands = {"pack": [tool, "pack", "--new", release, "--url", "https://127.0.0.1/packages/zstd.zip",
                             "--exe", APP_NAME, "--out", out],
                    "zip -9": zip_nine(release, zipped)}
        runs = alternate(commands, ROUNDS, prepare=f"rm -rf {quoted(out)} {quoted(zipped)}")
        return (runs["pack"].wall, runs["zip -9"].wall, "zip -9 -r -X", "≤ 1.00×",
                f"the same tree; pack compresses on {os.cpu_count()} cores, then reads its package back with the "
                "updater's reader and compares every entry with its file; zip on one")

    def release_pack_line(self):
        """pack on a pseudo-terminal (script(1)) drawing its progress line against the same pack there with
        --quiet, the same rounds."""
        _, _, release = self.release_packages()
        out = os.path.join(self.work, "pack-line")
        tool = self.program("zento-release")
        pack = [tool, "pack", "--new", release, "--url", "https://127.0.0.1/packages/zstd.zip", "--exe",
                APP_NAME, "--out", out]
        commands = {name: ["script", "-qefc", quoted(*pack, *extra), "/dev/null"]
                    for name, extra in (("line", []), ("quiet", ["--quiet"]))}
        runs = alternate(commands, ROUNDS, prepare=f"rm -rf {quoted(out)}")
        return (runs["line"].wall, runs["quiet"].wall, "the same pack with --quiet", "≤ 1.00×",
                "both on a pseudo-terminal (script -qefc): the line redrawn 4 times a second against none")

    def release_whole_run(self):
        """The headless run on pack's package against the run on zip -9's, both served by a server started
        here (its time limit counts from now), pack's manifest naming the served package."""
        packed, pack_manifest, _ = self.release_packages()
        headless = self.program("zento-headless")
        root, server = self.nginx("release")
        os.makedirs(os.path.join(root, "packages"))
        manifests = {}
        for name, package in packed.items():
            os.link(package, os.path.join(root, "packages", name + ".zip"))
            manifests[name] = releases.manifest(server.url(f"/packages/{name}.zip"), files_to_delete=())
        pack_manifest["version"]["exe_link"] = server.url("/packages/zstd.zip")
        manifests["zstd"] = json.dumps(pack_manifest)
        commands = {}
        for name, text in manifests.items():
            releases.write_text(os.path.join(root, name + ".json"), text)
            commands[name] = self.headless_run(headless, server.url(f"/{name}.json"))
        runs = self.whole_runs(commands)
        sizes = {name: os.path.getsize(package) / 2 ** 20 for name, package in packed.items()}
        return (runs["zstd"].wall, runs["zip9"].wall, "the same run on zip -9's package", "≤ 0.85×",
                f"headless runs, the same rounds: pack's {sizes['zstd']:.0f} MiB Zstandard package against "
                f"zip -9's {sizes['zip9']:.0f} MiB Deflate one, manifest, download, extraction, launch")

    # --- the differential update's figures ---

    def differential_site(self):
        """The bench tree's pair (20 of its files changed) with Zento.exe, B packed against A by zento-release
        and published on an nginx of its own, and an install folder laid out as A to copy before each run:
        (server, packed release, that folder), made once."""
        if isinstance(getattr(self, "differential", None), Unavailable):
            raise self.differential
        if not hasattr(self, "differential"):
            tool = self.program("zento-release")
            self.program("zento-headless")
            stage = os.path.join(self.extract_packages(), "stage")
            pair = release_pairs.tree_pair(os.path.join(self.build, "bench", "pairs"), stage)
            root, server = self.nginx("differential")
            app = os.path.join(self.work, "differential-app")
            releases.copy_executable("/bin/true", app)
            print("bench: packing the bench tree's next release against it", flush=True)
            packed = pair_release.PackedRelease(tool, os.path.join(self.work, "differential-pack"), pair, app,
                                                server.url)
            if packed.index is None:
                self.differential = Unavailable("pack wrote no index (a build without the differential update)")
                raise self.differential
            packed.publish(root)
            template = pair_release.install_copy(pair.a, os.path.join(self.work, "differential-a"), app)
            self.differential = (server, packed, template)
        return self.differential

    def differential_install(self, name):
        """A fresh copy of the install folder laid out as A, and the shell command that makes it again."""
        _, _, template = self.differential_site()
        install = os.path.join(self.work, name)
        prepare = f"rm -rf {quoted(install)} && cp -a {quoted(template)} {quoted(install)} && sync"
        subprocess.run(prepare, shell=True, check=True)
        return install, prepare

    def differential_counts(self):
        """One run of each path into its own copy of A: {"differential", "full": bytes the server sent},
        after checking that both left the same tree."""
        if not hasattr(self, "differential_bytes"):
            server, _, _ = self.differential_site()
            headless = self.program("zento-headless")
            counts, trees = {}, {}
            for name, path in (("differential", MANIFEST_PATH), ("full", pair_release.FULL_MANIFEST_PATH)):
                install, _ = self.differential_install("differential-" + name)
                before = len(pair_release.settled_requests(server))
                code, lines = pair_release.run_headless(headless, server.url(path), self.ca_file, install)
                pair_release.check_finished(code, lines, f"the {name} path")
                counts[name] = pair_release.bytes_sent(pair_release.settled_requests(server, before + 2)[before:])
                trees[name] = pair_release.tree(install)
            difference = pair_release.tree_difference(trees["differential"], trees["full"])
            check(not difference, f"the differential update left another tree than the full path: {difference}")
            self.differential_bytes = counts
        return self.differential_bytes

    def changed_compressed_size(self):
        """The compressed bytes in B's package of every entry whose file in A's install folder is missing or
        holds other bytes than B's release folder (the statement file, which only the package holds, is
        missing): what has to cross the network at least."""
        _, packed, template = self.differential_site()
        total = 0
        with zipfile.ZipFile(packed.package) as package:
            for info in package.infolist():
                if info.is_dir():
                    continue
                parts = info.filename.split("/")
                installed = releases.read_bytes(os.path.join(template, *parts))
                if installed is None or installed != releases.read_bytes(os.path.join(packed.release, *parts)):
                    total += info.compress_size
        return total

    def differential_bytes_fetched(self):
        counts = self.differential_counts()
        _, packed, _ = self.differential_site()
        changed, index = self.changed_compressed_size(), os.path.getsize(packed.index)
        return (Stats([counts["differential"]]), Stats([changed + index]), "changed entries' compressed size + index",
                "≤ 1.10×", f"every request counted at nginx ($bytes_sent, heads included: manifest, index, ranges); "
                f"changed entries {changed / 1e6:.2f} MB, index {index / 1e6:.2f} MB; the tree left equals the "
                "full path's")

    def differential_bytes_against_full(self):
        counts = self.differential_counts()
        return (Stats([counts["differential"]]), Stats([counts["full"]]), "the full path on the same pair",
                "(context)", "bytes nginx sent for one run of each from the same install folder")

    def differential_whole_run(self):
        server, packed, _ = self.differential_site()
        self.differential_counts()
        headless = self.program("zento-headless")
        install, prepare = self.differential_install("differential-rounds")
        runs = alternate({"differential": self.headless_run(headless, server.url(MANIFEST_PATH))(install),
                          "full": self.headless_run(headless, server.url(pair_release.FULL_MANIFEST_PATH))(install)},
                         ROUNDS, prepare=prepare)
        return (runs["differential"].wall, runs["full"].wall, "the full path on the same pair", "≤ 0.35×",
                f"headless runs from a copy of A (made and synced before each, untimed), the same rounds: the installed files "
                f"hashed, {os.path.getsize(packed.package) / 1e6:.0f} MB package's changed parts fetched by ranges "
                "and written, against the whole package downloaded and extracted")

    def differential_same_release(self):
        """The same release again over B installed: every installed file hashed, nothing fetched but the
        manifest and the index; against the time HASH_BUDGET gives for the tree, with b2sum over the same
        files on every core in the same rounds."""
        server, _, _ = self.differential_site()
        headless = self.program("zento-headless")
        install, _ = self.differential_install("differential-same")
        code, lines = pair_release.run_headless(headless, server.url(MANIFEST_PATH), self.ca_file, install)
        pair_release.check_finished(code, lines, "the update to B")
        size = sum(os.path.getsize(os.path.join(parent, name)) for parent, _, names in os.walk(install)
                   for name in names)
        b2sum = ["sh", "-c", f"find {quoted(install)} -type f -print0 | xargs -0 -P {os.cpu_count()} -n 32 b2sum"]
        runs = alternate({"same": self.headless_run(headless, server.url(MANIFEST_PATH))(install), "b2sum": b2sum},
                         ROUNDS)
        ours = runs["same"].wall
        return (ours, Stats([size / HASH_BUDGET]), f"{HASH_BUDGET / 1e9:.1f} GB/s over the tree (budget)", "≤ 1.00×",
                f"{size / 1e6:.0f} MB installed, files in the page cache; the whole headless run (manifest, index, "
                f"hashing, nothing written, launch): at least {size / ours.median / 1e9:.2f} GB/s; b2sum on "
                f"{os.cpu_count()} processes over the same files {runs['b2sum'].wall.median:.3f} s, the same rounds")

    def release_pair_pack_time_against_previous(self):
        """pack of the bench tree's next release against the previous one (the index, the chunks, the patches)
        against the previous build's pack of the same pair, the same rounds."""
        tool = self.previous_tool()
        _, packed, _ = self.differential_site()
        out = os.path.join(self.work, "pack-pair")
        commands = {name: [program, "pack", "--new", packed.release, "--previous", packed.earlier, "--url",
                           "https://127.0.0.1/packages/zstd.zip", "--exe", APP_NAME, "--out", out, "--quiet"]
                    for name, program in (("ours", self.program("zento-release")), ("previous", tool))}
        runs = alternate(commands, PACK_ROUNDS, prepare=f"rm -rf {quoted(out)}")
        return (runs["ours"].wall, runs["previous"].wall, f"previous build's pack ({build_label(self.previous)})",
                "≤ 2.00×", f"the bench tree's next release (20 files changed) against the one before, on "
                f"{os.cpu_count()} cores; ours also chunks, indexes and makes a patch of each changed file")

    def release_patch_size(self):
        """pack's patch of a 50 MB library with 2 % of its bytes changed in scattered places (the executable pair
        of harness/release_pairs.py), read from the index, against what the zstd CLI makes of the same pair."""
        cache = os.path.join(self.build, "bench", "pairs")
        pair = release_pairs.executable_pair(cache)
        out = os.path.join(self.work, "patch-pack")
        started = time.monotonic()
        subprocess.run([self.program("zento-release"), "pack", "--new", pair.b, "--previous", pair.a, "--url",
                        "https://127.0.0.1/packages/engine.zip", "--exe", "readme.txt", "--out", out, "--quiet"],
                       check=True, stdout=subprocess.DEVNULL)
        seconds = time.monotonic() - started
        with open(os.path.join(out, "engine.zip.index"), encoding="utf-8") as text:
            entries = json.load(text)["entries"]
        ours = next(entry for entry in entries if entry["name"] == release_pairs.EXECUTABLE)["patch"]["length"]
        theirs = release_pairs.zstd_patch_size(cache, pair, release_pairs.EXECUTABLE)
        return (Stats([ours]), Stats([theirs]), "zstd -19 --long=27 --patch-from", "≤ 1.20×",
                f"the patch in the index of one pack of B against A (--previous), the whole pack {seconds:.1f} s "
                "(the patch made on one core); both a single Zstandard frame against A as its prefix")


def zip_nine(folder, package):
    """zip -9 -r -X of folder's contents into package, names relative to folder."""
    return ["sh", "-c", f"cd {quoted(folder)} && exec zip -q -9 -r -X {quoted(package)} ."]


# --- machine and table texts ---
def check_running(child):
    if child.poll() is not None:
        raise Failure(f"the updater ended early with code {child.returncode}")


def machine():
    model = ""
    with open("/proc/cpuinfo", encoding="ascii", errors="replace") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return f"{os.cpu_count()} cores ({model})"


def unit_text(figure, value):
    if figure.startswith("Release patch") or (figure.startswith(DIFFERENTIAL) and "bytes" in figure):
        return f"{value / 1e6:.2f} MB"
    if figure.startswith("Release package size"):
        return f"{value / 1e6:.1f} MB"
    if figure.startswith("Updater CPU"):
        return f"{value:.1f} %"
    if figure.startswith("Window"):
        return f"{value * 1000:.0f} ms"
    return f"{value:.3f} s"


def stats_text(figure, stats):
    """The median with the spread of the rounds beside it."""
    if stats is None:
        return "—"
    if len(stats.values) == 1:
        return unit_text(figure, stats.median)
    return (f"{unit_text(figure, stats.median)} ({unit_text(figure, stats.low).split()[0]}–"
            f"{unit_text(figure, stats.high)})")


def table_line(row):
    figure, ours, theirs, reference, ratio, target, note = row
    return (f"| {figure} | {stats_text(figure, ours)} | {reference} | {stats_text(figure, theirs)} | {ratio} | "
            f"{target} | {note} |")


def run_paragraph(command, seconds, load_before, load_after):
    return (f"Machine: {machine()}. Load average (1, 5, 15 min): {load_before} at the start, {load_after} at the "
            f"end. Every figure against its comparison in the same run (`{command}`, {seconds:.0f} s), the commands "
            f"taking turns round by round; medians of {ROUNDS} rounds ({DOWNLOAD_ROUNDS} for the downloads, "
            f"{FRAME_ROUNDS} for the first frame) after one warm-up round, the fastest and slowest round in "
            "brackets. Ratio = Zento's median / the other's.")


def results_text(suite, old_text, seconds, load_before, load_after):
    """The results file after this run: its own table; after a run of some figures, old_text's table (when it
    holds one) with this run's rows merged in, those not measured keeping their old rows."""
    lines = [(row[0], table_line(row)) for row in suite.rows]
    old = results_table.parse(old_text) if suite.only and old_text else None
    if old is None:
        command = "./scripts/bench" + (f" --only {shlex.join(suite.only)}" if suite.only else "")
        return results_table.Results(["# Benchmarks", "", run_paragraph(command, seconds, load_before, load_after)],
                                     lines, []).text()
    measured = [(figure, line) for figure, line in lines if figure not in suite.unmeasured]
    for figure in sorted(suite.unmeasured):
        print(f"bench: {figure} was not measured; its row stays as it was")
    if not measured:
        return old_text
    note = results_table.later_run_note([figure for figure, _ in measured], suite.only, seconds, load_before,
                                        load_after)
    return results_table.merge(old, measured, suite.order, note).text()


def cache_entry(build, name):
    """The value of a CMake cache entry of the build directory, or None."""
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return None


def build_label(build):
    """The commit a build directory was configured from, else its path."""
    try:
        source = cache_entry(build, "CMAKE_HOME_DIRECTORY")
        if source is not None:
            commit = subprocess.run(["git", "-C", source, "rev-parse", "--short", "HEAD"], check=True,
                                    capture_output=True, text=True).stdout.strip()
            return f"commit {commit}"
    except (OSError, subprocess.CalledProcessError):
        pass
    return os.path.relpath(build, REPO)


def load_text():
    one, five, fifteen = os.getloadavg()
    return f"{one:.2f} {five:.2f} {fifteen:.2f}"


# --- main ---
def main(build, results, previous, only):
    end_on_signals()
    started = time.monotonic()
    load_before = load_text()
    with tempfile.TemporaryDirectory(prefix="zento-bench-") as work:
        suite = Suite(build, work, previous, only)
        try:
            suite.row("Download 200 MiB from nginx over TLS", suite.download)
            suite.row("Download 200 MiB, against curl keeping the bytes", suite.download_to_memory)
            suite.row("Download 200 MiB, against curl making the same requests", suite.download_same_requests)
            suite.row(f"Download {SIGNED_DOWNLOAD_MIB} MiB, signed against unsigned", suite.signed_download)
            suite.row("Extraction from memory, Deflate", lambda: suite.extract("deflate", "unzip"))
            suite.row("Extraction from memory, Deflate64", lambda: suite.extract("deflate64", "7z"))
            suite.row(f"Extraction from memory, {MANY_FILES}", suite.extract_many_files)
            suite.row("ZIP decoding, Deflate", lambda: suite.decode_method("deflate", "unzip"))
            suite.row("ZIP decoding, Deflate64", lambda: suite.decode_method("deflate64", "7z"))
            suite.row(f"ZIP decoding, {make_many_files_package.FILES:,} small entries", suite.decode_many_entries)
            suite.row("Whole headless run", suite.whole_run)
            suite.row("Whole headless run, signed package", suite.whole_run_signed)
            suite.row(f"Whole headless run, {MANY_FILES}", suite.whole_run_many_files)
            suite.row("Release package size, Zstandard against zip -9", suite.release_size)
            suite.row("Release pack time against zip -9", suite.release_pack_time)
            suite.row("Release package size, chunked against the previous build's", suite.release_size_against_previous)
            suite.row("Release pack time against the previous build's", suite.release_pack_time_against_previous)
            suite.row("Release pack with its progress line", suite.release_pack_line)
            suite.row("Release whole headless run, Zstandard against zip -9's package", suite.release_whole_run)
            suite.row("Release patch of a 50 MB library, 2 % changed, against zstd --patch-from",
                      suite.release_patch_size)
            suite.row("Release pack time of the bench pair, with patches, against the previous build's",
                      suite.release_pair_pack_time_against_previous)
            suite.row(f"{DIFFERENTIAL}: bytes fetched", suite.differential_bytes_fetched)
            suite.row(f"{DIFFERENTIAL}: bytes against the full path", suite.differential_bytes_against_full)
            suite.row(f"{DIFFERENTIAL}: whole run against the full path", suite.differential_whole_run)
            suite.row("Differential update, the same release again: installed files hashed",
                      suite.differential_same_release)
            suite.row("Window: process start to first frame", suite.first_frame)
            suite.row("Window: first frame against the previous build", suite.first_frame_against_previous)
            suite.row(f"Updater CPU during a {CPU_SECONDS} s stalled download", suite.cpu)
        finally:
            if hasattr(suite, "x"):
                suite.x.close()
            suite.processes.stop_all()
    old_text = None
    if os.path.exists(results):
        with open(results, encoding="utf-8") as old:
            old_text = old.read()
    text = results_text(suite, old_text, time.monotonic() - started, load_before, load_text())
    print()
    print(text)
    with open(results, "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="The benchmark suite.")
    parser.add_argument("build")
    parser.add_argument("results")
    parser.add_argument("--previous", help="a previous build directory whose first frame is timed beside ours")
    parser.add_argument("--only", nargs="+", default=(), metavar="TEXT",
                        help="only the figures whose names hold one of these texts")
    arguments = parser.parse_args()
    main(os.path.abspath(arguments.build), os.path.abspath(arguments.results),
         os.path.abspath(arguments.previous) if arguments.previous else None, arguments.only)
