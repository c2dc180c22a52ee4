"""What the test servers share: a probe of a port, announcing readiness to the test and ending by themselves."""

import os
import socket
import threading


def port_is_free(port):
    """Nothing listens on port; connections of an earlier server still closing (TIME_WAIT) do not count."""
    with socket.socket() as probe:
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            probe.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def announce(directory, port, pids):
    """Writes the pids to stop, then the port; the port file appearing means the server is ready."""
    write_atomically(os.path.join(directory, "pids"), "".join(f"{pid}\n" for pid in pids))
    write_atomically(os.path.join(directory, "port"), f"{port}\n")


def write_atomically(path, text):
    with open(path + ".new", "w", encoding="ascii") as out:
        out.write(text)
    os.replace(path + ".new", path)


def end_after(seconds, before_exit=lambda: None):
    """Ends the process after seconds, even when nobody stops it."""

    def finish():
        before_exit()
        os._exit(0)

    timer = threading.Timer(seconds, finish)
    timer.daemon = True
    timer.start()
