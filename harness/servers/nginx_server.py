"""nginx from the system's packages serving a directory over TLS on 127.0.0.1, for one test.

usage: nginx_server.py DIR ROOT CERT KEY TIME_LIMIT_SECONDS [PORT]

nginx runs as one foreground process with its prefix, configuration, logs and temporary files in DIR, on
PORT when given (the launcher fails when it is taken), else on a free port (another one is tried when the
port was taken meanwhile). Static files answer HEAD and ranges
(206, 416); JSON is gzip-compressed for clients that accept it. DIR/access.log gets one line per request:
"{method} {uri} {status} range={Range header or -} accept-encoding={header or -} sent={bytes sent, the
head included} if-range={header or -} connection={serial number of the connection} tls-reused={r when the TLS
session was resumed, else .}". The launcher writes
DIR/pids (its own pid and nginx's) and DIR/port when nginx listens, ends nginx and itself after the time
limit, and nginx also ends when the launcher dies.
"""

import ctypes
import os
import signal
import socket
import subprocess
import sys
import time

from server_support import announce, end_after, port_is_free

ATTEMPTS = 20
START_WAIT = 10.0
PR_SET_PDEATHSIG = 1

CONFIG = """
master_process off;
daemon off;
pid {dir}/nginx.pid;
error_log {dir}/error.log warn;
events {{ worker_connections 256; }}
http {{
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    log_format zento '$request_method $uri $status range=$http_range accept-encoding=$http_accept_encoding '
                     'sent=$bytes_sent if-range=$http_if_range connection=$connection tls-reused=$ssl_session_reused';
    access_log {dir}/access.log zento;
    client_body_temp_path {dir}/temp/body;
    proxy_temp_path {dir}/temp/proxy;
    fastcgi_temp_path {dir}/temp/fastcgi;
    uwsgi_temp_path {dir}/temp/uwsgi;
    scgi_temp_path {dir}/temp/scgi;
    sendfile on;
    # Short, so that a client meets connections the server closed while they were idle, as hosts do.
    keepalive_timeout 2s;
    gzip on;
    gzip_types application/json;
    gzip_min_length 1;
    server {{
        listen 127.0.0.1:{port} ssl;
        server_name localhost;
        ssl_certificate {cert};
        ssl_certificate_key {key};
        # Sessions kept by their ids, as hosts keep them, so that a client's new connection can resume one.
        ssl_session_cache shared:zento:1m;
        root {root};
    }}
}}
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def die_with_parent():
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def start_nginx(directory, root, cert, key, fixed_port=None):
    """nginx listening on fixed_port or a free port, and that port; None when every attempt failed."""
    os.makedirs(os.path.join(directory, "temp"), exist_ok=True)
    config_path = os.path.join(directory, "nginx.conf")
    pid_path = os.path.join(directory, "nginx.pid")
    for _ in range(1 if fixed_port else ATTEMPTS):
        port = fixed_port or free_port()
        with open(config_path, "w", encoding="utf-8") as config:
            config.write(CONFIG.format(dir=directory, port=port, root=root, cert=cert, key=key))
        if os.path.exists(pid_path):
            os.remove(pid_path)
        nginx = subprocess.Popen(["nginx", "-p", directory, "-c", config_path, "-e", directory + "/error.log"],
                                 stdin=subprocess.DEVNULL, preexec_fn=die_with_parent)
        deadline = time.monotonic() + START_WAIT
        # nginx writes its pid file once its listening socket is bound.
        while nginx.poll() is None and not os.path.exists(pid_path) and time.monotonic() < deadline:
            time.sleep(0.01)
        if nginx.poll() is None and os.path.exists(pid_path):
            return nginx, port
        nginx.kill()
        nginx.wait()
    return None, None


def main(directory, root, cert, key, time_limit, fixed_port=None):
    if fixed_port and not port_is_free(fixed_port):
        sys.exit(f"port {fixed_port} on 127.0.0.1 is in use")
    nginx, port = start_nginx(directory, root, cert, key, fixed_port)
    if nginx is None:
        sys.exit("nginx did not start; see error.log")
    end_after(time_limit, nginx.kill)
    signal.signal(signal.SIGTERM, lambda *_: (nginx.kill(), os._exit(0)))
    announce(directory, port, [os.getpid(), nginx.pid])
    nginx.wait()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], float(sys.argv[5]),
         int(sys.argv[6]) if len(sys.argv) > 6 else None)
