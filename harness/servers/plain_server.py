"""Python's http.server serving a directory over TLS on 127.0.0.1: a real server that knows no byte ranges
(a Range header is ignored, every GET answers the whole file with 200) and closes every connection.

usage: plain_server.py DIR ROOT CERT KEY TIME_LIMIT_SECONDS [PORT]

DIR/access.log gets one line per request: "{method} {path} {status} range={Range header or -}". The server
writes DIR/pids and DIR/port when it listens, and ends itself after the time limit.
"""

import functools
import http.server
import os
import ssl
import sys
import threading

from server_support import announce, end_after


class Handler(http.server.SimpleHTTPRequestHandler):
    log_lock = threading.Lock()

    def log_request(self, code="-", size="-"):
        line = f"{self.command} {self.path} {int(code)} range={self.headers.get('Range', '-')}\n"
        with self.log_lock, open(os.path.join(self.server.log_dir, "access.log"), "a", encoding="utf-8") as log:
            log.write(line)

    def log_message(self, *_):
        pass


def main(directory, root, cert, key, time_limit, port=0):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port),
                                             functools.partial(Handler, directory=os.path.abspath(root)))
    server.log_dir = directory
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    end_after(time_limit)
    announce(directory, server.server_address[1], [os.getpid()])
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], float(sys.argv[5]),
         int(sys.argv[6]) if len(sys.argv) > 6 else 0)
