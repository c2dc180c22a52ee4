"""The test servers beside this file, on 127.0.0.1, started by a driver: a test CA, nginx serving a folder, and
the scripted server. Their pids are stopped with the driver's processes; each also ends after its time limit.
The C++ tests start the same programs (tests/common/test_servers.h).
"""

import json
import os
import re
import subprocess
import sys

from harness.servers.server_support import port_is_free
from harness import releases
from harness.processes import check, stop_pid, wait_until

SERVERS_DIR = os.path.dirname(os.path.abspath(__file__))
TIME_LIMIT = 900


def make_ca(directory):
    """A test root and certificates for 127.0.0.1 in directory (ca.pem, localhost.pem, localhost.key, ...)."""
    subprocess.run([sys.executable, os.path.join(SERVERS_DIR, "test_ca.py"), directory], check=True)


class Server:
    """A server program of this folder with its files in directory, on port when given, else on a free one."""

    def __init__(self, processes, script, arguments, directory, port=None, time_limit=TIME_LIMIT, options=()):
        check(port is None or port_is_free(port), f"port {port} on 127.0.0.1 is in use")
        os.makedirs(directory, exist_ok=True)
        self.directory = directory
        command = [sys.executable, os.path.join(SERVERS_DIR, script), directory, *arguments, str(time_limit)]
        command += [str(port)] if port else []
        log_path = os.path.join(directory, "launcher.log")
        with open(log_path, "wb") as log:
            self.launcher = processes.start(command + list(options), stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=log)
        port_file = os.path.join(directory, "port")
        wait_until(lambda: os.path.exists(port_file) or self.launcher.poll() is not None, script + " to listen")
        with open(log_path, encoding="utf-8", errors="replace") as log:
            check(os.path.exists(port_file), f"{script} did not start: {log.read().strip()}")
        with open(os.path.join(directory, "pids"), encoding="ascii") as pids:
            self.pids = [int(pid) for pid in pids.read().split()]
        for pid in self.pids:
            processes.adopt(pid)
        with open(port_file, encoding="ascii") as text:
            self.port = int(text.read())
        self.processes = processes

    def stop(self):
        """Ends the server before the driver's other processes, its pids no longer the driver's to stop."""
        for pid in self.pids:
            stop_pid(pid)
            self.processes.adopted.remove(pid)
        self.launcher.kill()
        self.launcher.wait()
        self.processes.children.remove(self.launcher)

    def url(self, path):
        return f"https://127.0.0.1:{self.port}{path}"

    def requests(self):
        """The access log's lines as {"method", "uri", "status" and each field by its name}, the numbers
        (status, sent, connection) as int; a field's value may hold spaces (an If-Range date)."""
        found = []
        for line in self.access_log():
            method, uri, status, rest = line.split(" ", 3)
            request = {"method": method, "uri": uri, "status": int(status)}
            marks = list(re.finditer(r"(?:^| )(range|accept-encoding|sent|if-range|connection|tls-reused)=", rest))
            for mark, following in zip(marks, marks[1:] + [None]):
                value = rest[mark.end():following.start() if following else len(rest)]
                request[mark.group(1)] = int(value) if mark.group(1) in ("sent", "connection") else value
            found.append(request)
        return found

    def access_log(self):
        """nginx's lines, one a request: "{method} {uri} {status} range=... accept-encoding=... sent=...
        if-range=... connection=... tls-reused=..."."""
        return (releases.read_text(os.path.join(self.directory, "access.log")) or "").splitlines()


def tls_arguments(ca_dir, cert="localhost"):
    """The certificate and key named cert (see test_ca.py) of ca_dir."""
    ca_dir = os.path.abspath(ca_dir)
    return [os.path.join(ca_dir, cert + ".pem"), os.path.join(ca_dir, cert + ".key")]


def start_nginx(processes, directory, root, ca_dir, port=None, time_limit=TIME_LIMIT):
    """nginx serving root over TLS with the certificate of ca_dir for 127.0.0.1."""
    return Server(processes, "nginx_server.py", [root, *tls_arguments(ca_dir)], directory, port, time_limit)


def start_plain(processes, directory, root, ca_dir, port=None, time_limit=TIME_LIMIT):
    """Python's http.server serving root over TLS with the certificate of ca_dir: no byte ranges."""
    return Server(processes, "plain_server.py", [root, *tls_arguments(ca_dir)], directory, port, time_limit)


def start_site(processes, work, time_limit=TIME_LIMIT):
    """A test CA made in work/ca and nginx serving work/site with it: (the CA's folder, the site's root, the
    server)."""
    ca = os.path.join(work, "ca")
    make_ca(ca)
    root = os.path.join(work, "site")
    return ca, root, start_nginx(processes, os.path.join(work, "nginx"), root, ca, time_limit=time_limit)


def start_scripted(processes, directory, ca_dir, answers, port=None, tls_offer=None, cert="localhost"):
    """The scripted server answering as answers says (request target or "METHOD target" to answer), with
    the certificate cert of ca_dir, offering what tls_offer (one of scripted_server.TLS_OFFERS) names."""
    os.makedirs(directory, exist_ok=True)
    write_answers(directory, answers)
    options = ["--tls", tls_offer] if tls_offer else []
    return Server(processes, "scripted_server.py", tls_arguments(ca_dir, cert), directory, port, options=options)


def write_answers(directory, answers):
    """The scripted server's answers from now on (it reads them at each request)."""
    with open(os.path.join(directory, "answers.json.new"), "w", encoding="utf-8") as out:
        json.dump(answers, out)
    os.replace(os.path.join(directory, "answers.json.new"), os.path.join(directory, "answers.json"))


def start_stalling_server(processes, directory, ca_dir, port, size, sent):
    """The scripted server on port: the manifest, then a package of size bytes that stops arriving after
    sent bytes (the connection stays open), so that the updater stays in its download."""
    link = f"https://127.0.0.1:{port}{releases.PACKAGE_PATH}"
    answers = {
        releases.MANIFEST_PATH: {"status": 200, "headers": [["Content-Type", "application/json"]],
                                 "body": releases.manifest(link, files_to_delete=())},
        releases.PACKAGE_PATH: {"status": 200, "body": "z", "repeat": size, "stall_after": sent},
    }
    return start_scripted(processes, directory, ca_dir, answers, port)
