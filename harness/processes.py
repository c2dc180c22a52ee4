"""Processes a driver starts, stopped by their pids however the driver ends; checks, and waits with a limit."""

import contextlib
import os
import signal
import subprocess
import time

STOP_WAIT = 5


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def report(failures):
    """Prints each failure; the driver's exit code."""
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


def poll_until(predicate, timeout=20.0, pause=0.1):
    """The first true result of predicate within timeout seconds, else None."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() >= deadline:
            return None
        time.sleep(pause)


def wait_until(predicate, what, timeout=20.0):
    """The first true result of predicate; a Failure when there is none within timeout seconds."""
    result = poll_until(predicate, timeout)
    check(result, "timed out waiting for " + what)
    return result


def end_on_signals():
    """SIGTERM and SIGHUP end the program through its finally blocks, as Ctrl-C does."""

    def leave(number, _frame):
        raise SystemExit(128 + number)

    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, leave)


class Processes:
    """Processes started here, or by a process started here; stopped by pid in reverse order."""

    def __init__(self):
        self.children = []
        self.adopted = []

    def start(self, args, **kwargs):
        child = subprocess.Popen(args, **kwargs)
        self.children.append(child)
        return child

    def adopt(self, pid):
        """A process that one of ours started; stopped with the others."""
        self.adopted.append(pid)

    def stop_all(self):
        for pid in reversed(self.adopted):
            stop_pid(pid)
        for child in reversed(self.children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(timeout=STOP_WAIT)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()


@contextlib.contextmanager
def running(args, **kwargs):
    """A child process for the block; killed when the block ends."""
    child = subprocess.Popen(args, **kwargs)
    try:
        yield child
    finally:
        child.kill()
        child.wait()


def wait_exit(process, timeout, what="the updater"):
    """The exit code of process; a Failure when it still runs after timeout seconds."""
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"{what} did not exit within {timeout} s") from None


def stop_pid(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def pids_where(predicate):
    """Pids of the processes for whose pid predicate holds; one that ends meanwhile is passed over."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if predicate(int(entry)):
                    found.append(int(entry))
            except OSError:
                pass
    return found


def pids_running(exe):
    """Pids of the processes whose executable is the file exe."""
    exe = os.path.realpath(exe)
    return pids_where(lambda pid: os.readlink(f"/proc/{pid}/exe") == exe)


def cpu_seconds(pid):
    """User plus system CPU time of pid (all its threads) so far."""
    with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
