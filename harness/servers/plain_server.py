"""Python's own file server (http.server) serving a directory over TLS on 127.0.0.1: a host that knows
nothing of ranges, answering every GET with the whole file (200), the Range header ignored.

usage: plain_server.py DIR ROOT CERT KEY TIME_LIMIT_SECONDS [PORT]

DIR/requests.log gets "{method} {path} range={Range header or -}" for every request. The server writes
DIR/pids and DIR/port when it listens, and ends itself after the time limit.
"""

import functools
import http.server
import os
import ssl
import sys
import threading

from server_support import announce, end_after


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keeps connections open, as file servers do

    def log_request(self, code="-", size="-"):
        line = f"{self.command} {self.path} range={self.headers.get('Range', '-')}\n"
        with self.server.log_lock, open(os.path.join(self.server.log_dir, "requests.log"), "a",
                                        encoding="latin-1") as log:
            log.write(line)

    def log_message(self, format, *args):  # no lines on stderr
        pass


def main(directory, root, cert, key, time_limit, port=0):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    handler = functools.partial(Handler, directory=root)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as error:
        sys.exit(f"cannot listen on 127.0.0.1:{port}: {error}")
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.log_dir = directory
    server.log_lock = threading.Lock()
    end_after(time_limit)
    announce(directory, server.server_address[1], [os.getpid()])
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], float(sys.argv[5]),
         int(sys.argv[6]) if len(sys.argv) > 6 else 0)
