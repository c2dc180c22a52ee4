"""The benchmark suite: every figure next to the standard tool on the same input in the same run.

    python3 -m bench.suite BUILD_DIR RESULTS_MD

Times are medians of several runs (hyperfine for whole commands; an Xlib poll for the window's first frame;
/proc/<pid>/stat for CPU). Prints one table and writes it to RESULTS_MD. A figure whose program is missing
from BUILD_DIR says so in its row instead of a number.
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from tests.support import REPO, display, palette, releases, servers
from tests.support.processes import Failure, Processes, check, cpu_seconds, end_on_signals, running, wait_until
from tests.support.releases import APP_NAME, MANIFEST_PATH, PACKAGE_PATH, UPDATER_NAME

DOWNLOAD_MIB = 200
DOWNLOAD_RUNS = 5
EXTRACT_RUNS = 3
WHOLE_RUNS = 3
FRAME_RUNS = 10
CPU_RUNS = 3
CPU_SECONDS = 20
CPU_BUDGET = 10.0  # % of one core
FRAME_POLL = 0.001
SLOW_SIZE = 64 * 1024 * 1024
SLOW_SENT = 4 * 1024 * 1024


class Unavailable(Exception):
    pass


def hyperfine(commands, runs, work, prepare=None):
    """Median seconds of each named shell command."""
    export = os.path.join(work, "hyperfine.json")
    arguments = ["hyperfine", "--style", "none", "--warmup", "1", "--runs", str(runs), "--export-json", export]
    if prepare:
        arguments += ["--prepare", prepare]
    for name, command in commands.items():
        arguments += ["-n", name, command]
    subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL)
    with open(export, encoding="utf-8") as results:
        return {r["command"]: r["median"] for r in json.load(results)["results"]}


def peak_rss_mib(command):
    result = subprocess.run(["/usr/bin/time", "-f", "%M", "sh", "-c", command + " >/dev/null"],
                            capture_output=True, text=True, check=True)
    return int(result.stderr.strip().splitlines()[-1]) / 1024


def quoted(*words):
    return " ".join("'" + str(w).replace("'", "'\\''") + "'" for w in words)


class Suite:
    def __init__(self, build, work):
        self.build = build
        self.work = work
        self.rows = []
        self.processes = Processes()
        self.ca_dir = os.path.join(work, "ca")
        servers.make_ca(self.ca_dir)
        self.ca_file = os.path.join(self.ca_dir, "ca.pem")

    def program(self, name):
        path = os.path.join(self.build, "bin", name)
        if not os.access(path, os.X_OK):
            raise Unavailable(f"{name} is not built in {self.build}")
        return path

    def row(self, figure, measure):
        print(f"bench: {figure} ...", flush=True)
        try:
            ours, theirs, reference, target, note = measure()
            ratio = f"{ours / theirs:.2f}×"
        except Unavailable as reason:
            ours = theirs = None
            reference, target, note, ratio = "", "", f"not measured: {reason}", "n/a"
        except (subprocess.CalledProcessError, Failure) as error:
            ours = theirs = None
            reference, target, note, ratio = "", "", f"failed: {error}", "n/a"
        self.rows.append((figure, ours, theirs, reference, ratio, target, note))

    def nginx(self, name):
        root = os.path.join(self.work, name + "-root")
        os.makedirs(root, exist_ok=True)
        return root, servers.start_nginx(self.processes, os.path.join(self.work, name + "-server"), root,
                                         self.ca_dir)

    # Figures ------------------------------------------------------------------------------------------

    def download(self):
        bench = self.program("download_bench")
        root, server = self.nginx("download")
        with open(os.path.join(root, "package.zip"), "wb") as out:
            for _ in range(DOWNLOAD_MIB):
                out.write(os.urandom(1 << 20))
        url = server.url("/package.zip")
        ours, theirs = quoted(bench, url, self.ca_file), quoted("curl", "-sS", "--http1.1", "--cacert",
                                                                  self.ca_file, "-o", "/dev/null", url)
        times = hyperfine({"zento": ours, "curl": theirs}, DOWNLOAD_RUNS, self.work)
        rss = peak_rss_mib(ours)
        return (times["zento"], times["curl"], "curl", "≤ 1.10×",
                f"{DOWNLOAD_MIB} MiB over TLS; {DOWNLOAD_MIB * 1.048576 / times['zento']:.0f} MB/s; "
                f"peak RSS {rss:.0f} MiB (budget {DOWNLOAD_MIB + 40})")

    def extract_packages(self):
        directory = os.path.join(self.build, "bench", "extract")
        if not all(os.path.exists(os.path.join(directory, m + ".zip")) for m in ("deflate", "deflate64")):
            print("bench: making the extraction packages (once, kept in " + directory + ")", flush=True)
            subprocess.run([sys.executable, os.path.join(REPO, "bench", "make_extract_package.py"),
                            directory], check=True, stdout=subprocess.DEVNULL)
        return directory

    def extract(self, method, tool):
        bench = self.program("extract_bench")
        package = os.path.join(self.extract_packages(), method + ".zip")
        out = os.path.join(self.work, "extract-out")
        theirs = (quoted("unzip", "-q", package, "-d", out) if tool == "unzip"
                  else quoted("7z", "x", "-y", "-bd", "-bso0", "-o" + out, package))
        times = hyperfine({"zento": quoted(bench, package, out), tool: theirs}, EXTRACT_RUNS, self.work,
                          prepare=f"rm -rf {quoted(out)}")
        shutil.rmtree(out, ignore_errors=True)
        size = os.path.getsize(package) / 2 ** 20
        target = "≤ 0.45×" if tool == "unzip" else "≤ 0.60×"
        return (times["zento"], times[tool], tool, target,
                f"{size:.0f} MiB package, about 600 MB unpacked; ours reads the file into memory first")

    def whole_run(self):
        headless = self.program("zento-headless")
        root, server = self.nginx("whole")
        package = releases.served_path(root, PACKAGE_PATH)
        os.makedirs(os.path.dirname(package))
        shutil.copyfile(os.path.join(self.extract_packages(), "deflate.zip"), package)
        stage = os.path.join(self.work, "stage")
        os.makedirs(stage)
        releases.copy_executable("/bin/true", os.path.join(stage, APP_NAME))  # starts and ends at once
        subprocess.run(["zip", "-q", "-j", package, os.path.join(stage, APP_NAME)], check=True)
        releases.write_text(releases.served_path(root, MANIFEST_PATH),
                            releases.manifest(server.url(PACKAGE_PATH), files_to_delete=()))
        install = os.path.join(self.work, "whole-install")
        url = server.url(MANIFEST_PATH)
        ours = quoted(headless, "--manifest-url", url, "--ca-file", self.ca_file, "--install-dir", install)
        theirs = quoted(os.path.join(REPO, "bench", "whole_run.sh"), url, self.ca_file, install)
        times = hyperfine({"zento": ours, "curl+unzip": theirs}, WHOLE_RUNS, self.work,
                          prepare=f"rm -rf {quoted(install)} && mkdir {quoted(install)}")
        shutil.rmtree(install, ignore_errors=True)
        return (times["zento"], times["curl+unzip"], "curl + unzip script", "≤ 0.60×",
                f"manifest, {os.path.getsize(package) / 2 ** 20:.0f} MiB package in ranged parts, extraction, "
                "launch")

    def open_display(self):
        if not hasattr(self, "x"):
            self.screen = display.start_xvfb(self.processes)
            self.x_env = dict(self.screen.env, LIBGL_ALWAYS_SOFTWARE="1")
            self.x = display.XClient(self.screen.name)
        return self.x

    def updater_install(self):
        updater = self.program("zento_updater_e2e")
        install = os.path.join(self.work, "window-install")
        if not os.path.exists(install):
            os.makedirs(install)
            releases.copy_executable(updater, os.path.join(install, UPDATER_NAME))
        return os.path.join(install, UPDATER_NAME)

    def e2e_port(self):
        """The port the test build of the updater was built for."""
        with open(os.path.join(self.build, "CMakeCache.txt"), encoding="utf-8") as cache:
            for line in cache:
                if line.startswith("ZENTO_E2E_PORT:"):
                    return int(line.split("=", 1)[1])
        raise Unavailable("the build has no end-to-end test build")

    def slow_server(self):
        """The test build's server: a package that stops arriving after SLOW_SENT bytes."""
        if not hasattr(self, "slow"):
            port = self.e2e_port()
            if not servers.port_is_free(port):
                raise Unavailable(f"port {port} is in use (are the end-to-end tests running?)")
            # With the certificate of the CA that the test build trusts.
            ca_dir = os.path.join(self.build, "tests", "e2e", "ca")
            if not os.path.exists(os.path.join(ca_dir, "localhost.pem")):
                raise Unavailable(f"no test CA in {ca_dir}")
            self.slow = servers.start_stalling_server(self.processes, os.path.join(self.work, "slow"), ca_dir,
                                                      port, SLOW_SIZE, SLOW_SENT)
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

    def first_frame(self):
        updater = self.updater_install()
        self.slow_server()
        ours = [self.time_to_frame([updater], palette.WINDOW_TITLE, lambda pixel: pixel == palette.CARD)
                for _ in range(FRAME_RUNS)]
        theirs = [self.time_to_frame(["xmessage", "-center", "Zento"], "xmessage", lambda pixel: pixel != (0, 0, 0))
                  for _ in range(FRAME_RUNS)]
        return (statistics.median(ours), statistics.median(theirs), "xmessage (plain Xlib)", "≤ 150 ms",
                "process start to the window mapped with its first frame painted, Xvfb, Mesa software GL")

    def cpu(self):
        updater = self.updater_install()
        self.slow_server()
        x = self.open_display()
        shares = []
        for _ in range(CPU_RUNS):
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
        ours = statistics.median(shares)
        return (ours, CPU_BUDGET, "budget (no standard tool)", "≤ 1.00×",
                f"% of one core over {CPU_SECONDS} s of a stalled download, redrawing every frame; "
                "ratio against the 10 % budget")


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
    if value is None:
        return "—"
    if figure.startswith("Updater CPU"):
        return f"{value:.1f} %"
    if figure.startswith("Window"):
        return f"{value * 1000:.0f} ms"
    return f"{value:.3f} s"


def table(rows):
    lines = ["| Figure | Zento | Standard tool | Tool's figure | Ratio | Target | Notes |",
             "|---|---|---|---|---|---|---|"]
    for figure, ours, theirs, reference, ratio, target, note in rows:
        lines.append(f"| {figure} | {unit_text(figure, ours)} | {reference} | {unit_text(figure, theirs)} | "
                     f"{ratio} | {target} | {note} |")
    return "\n".join(lines)


def main(build, results):
    end_on_signals()
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="zento-bench-") as work:
        suite = Suite(build, work)
        try:
            suite.row("Download 200 MiB from nginx over TLS", suite.download)
            suite.row("Extraction from memory, Deflate", lambda: suite.extract("deflate", "unzip"))
            suite.row("Extraction from memory, Deflate64", lambda: suite.extract("deflate64", "7z"))
            suite.row("Whole headless run", suite.whole_run)
            suite.row("Window: process start to first frame", suite.first_frame)
            suite.row("Updater CPU during a 20 s run", suite.cpu)
        finally:
            if hasattr(suite, "x"):
                suite.x.close()
            suite.processes.stop_all()
    text = "\n".join([
        "# Benchmarks", "",
        f"Machine: {machine()}. Medians of several runs, each against the standard tool in the same run "
        f"(`./scripts/bench`, {time.monotonic() - started:.0f} s). Ratio = Zento's figure / the tool's.", "",
        table(suite.rows), ""])
    print()
    print(text)
    with open(results, "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
