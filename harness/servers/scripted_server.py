"""A TLS server on 127.0.0.1 that answers as a test scripts it, for faults a real server does not make.

usage: scripted_server.py DIR CERT KEY TIME_LIMIT_SECONDS [PORT] [--tls OFFER]

DIR/answers.json (rewritten by the test at any time, read at each request) maps request targets to answers:
  {"/path": {"status": 200, "headers": [["Name", "value"], ...], "body": "...", "repeat": 1,
             "encoding": "gzip" | "x-gzip" | null, "chunked": false, "content_length": true,
             "cut_after": null | N, "stall_after": null | N, "silent": false, "raw": null | "...",
             "pace": null | {"after": N, "bytes": K, "every": SECONDS}, "interim_every": null | SECONDS}}
  body: a JSON string whose code points 0-255 are the bytes; repeat: the body is sent that many times;
  encoding: the body is gzip-compressed and the content-encoding header names it; cut_after: the
  connection is closed after N bytes of the body as sent; stall_after: nothing more is sent after N bytes
  of the body, the connection stays open; silent: the request is read and never answered; raw: these
  bytes (code points 0-255) are sent instead of an answer, then the connection closes; pace: of what the
  answer sends (the raw bytes, or the head and the body), the first N bytes go at once, then K bytes every
  SECONDS; interim_every: instead of an answer, "HTTP/1.1 100 Continue" answers every SECONDS until the
  client closes the connection. A target without an answer gets 404.
  Instead of "body", "file": a path whose bytes are the body; with "ranges": true a request for one byte
  range ("Range: bytes=a-b", b possibly left out) gets 206 with that part, Content-Range and the file's
  ETag and Last-Modified (which a 200 carries too); an If-Range that names neither gets the whole file
  with 200. "cuts": K limits cut_after to the first K answers to that target whose bodies are longer (counted by the
  server).
  A key may also name the method, "GET /path", or the method and the Range header, "GET /path bytes=0-99";
  the most specific key that matches wins.
DIR/requests.log gets "CONNECTION" for every accepted connection, and for every request
"REQUEST {method} {target}", one "{name}: {value}" line per header in order, then an empty line.
The server listens on PORT when given (it fails when the port is taken), else on a free port; it writes
DIR/pids and DIR/port when it listens, and ends itself after the time limit.
OFFER (one of TLS_OFFERS) limits the TLS versions and suites the server offers; by default it offers what the
ssl module's server context does (TLS 1.2 and 1.3 with OpenSSL's default suites).
"""

import argparse
import email.utils
import gzip
import http
import json
import os
import socketserver
import ssl
import sys
import threading
import time
import warnings

from server_support import announce, end_after

CHUNK = 16384

V = ssl.TLSVersion
# Each offer: the one TLS version and, for TLS 1.2 and older, the suites in OpenSSL's names. Versions before
# TLS 1.2 need security level 0 in Debian's OpenSSL (they sign with SHA-1). The key exchange by RSA needs
# the RSA certificate.
TLS_OFFERS = {
    "tls1.0": (V.TLSv1, "DEFAULT:@SECLEVEL=0"),
    "tls1.1": (V.TLSv1_1, "DEFAULT:@SECLEVEL=0"),
    "tls1.2-cbc": (V.TLSv1_2, "ECDHE-ECDSA-AES128-SHA256:ECDHE-ECDSA-AES256-SHA384:ECDHE-ECDSA-AES128-SHA:"
                              "ECDHE-RSA-AES128-SHA256:ECDHE-RSA-AES256-SHA384:ECDHE-RSA-AES128-SHA"),
    "tls1.2-rsa-kx": (V.TLSv1_2, "AES128-GCM-SHA256:AES256-GCM-SHA384"),
    "tls1.2-ecdhe-gcm": (V.TLSv1_2, "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256"),
    "tls1.2-ecdhe-chacha": (V.TLSv1_2, "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305"),
    "tls1.3": (V.TLSv1_3, None),
}


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, directory, context, port):
        super().__init__(("127.0.0.1", port), Handler)
        self.directory = directory
        self.context = context
        self.log_lock = threading.Lock()
        self.cuts_lock = threading.Lock()
        self.cuts_made = {}

    def record(self, text):
        with self.log_lock, open(os.path.join(self.directory, "requests.log"), "a", encoding="latin-1") as log:
            log.write(text)

    def answer_for(self, method, target, headers):
        try:
            with open(os.path.join(self.directory, "answers.json"), encoding="utf-8") as script:
                answers = json.load(script)
        except FileNotFoundError:
            answers = {}
        ranges = [value for name, value in headers if name.lower() == "range"]
        keys = ([f"{method} {target} {ranges[0]}"] if ranges else []) + [f"{method} {target}", target]
        for key in keys:
            if key in answers:
                return answers[key]
        return {"status": 404, "body": "no answer scripted"}

    def take_cut(self, target, answer):
        """Whether this answer to target is cut: always with cut_after, unless its "cuts" are used up."""
        if answer.get("cut_after") is None or answer.get("cuts") is None:
            return answer.get("cut_after") is not None
        if len(answer.get("body", "")) * answer.get("repeat", 1) <= answer["cut_after"]:
            return False  # not cut: it ends before
        with self.cuts_lock:
            made = self.cuts_made.get(target, 0)
            self.cuts_made[target] = made + 1
            return made < answer["cuts"]


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        self.server.record("CONNECTION\n")
        try:
            connection = self.server.context.wrap_socket(self.request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            self.serve_one(connection)
        except (ssl.SSLError, OSError):
            pass
        finally:
            connection.close()

    def serve_one(self, connection):
        reader = connection.makefile("rb")
        request_line = reader.readline(65536).decode("latin-1").rstrip("\r\n")
        if not request_line:
            return
        headers = []
        while True:
            line = reader.readline(65536).decode("latin-1").rstrip("\r\n")
            if not line:
                break
            name, _, value = line.partition(":")
            headers.append((name, value.strip()))
        method, target = request_line.split(" ")[:2]
        self.server.record(f"REQUEST {method} {target}\n" + "".join(f"{n}: {v}\n" for n, v in headers) + "\n")
        answer = self.server.answer_for(method, target, headers)
        if answer.get("file") is not None:
            answer = file_answer(answer, headers)
        if not self.server.take_cut(target, answer):
            answer = dict(answer, cut_after=None)
        send_answer(connection, method, answer)


def header_value(headers, wanted):
    values = [value for name, value in headers if name.lower() == wanted]
    return values[0] if values else None


def file_answer(answer, headers):
    """The answer with its file's bytes as the body: the whole file, or the part a Range asks for when the
    answer serves ranges and an If-Range (if any) names the file's validator."""
    with open(answer["file"], "rb") as data:
        content = data.read()
    stat = os.stat(answer["file"])
    etag = f'"{int(stat.st_mtime):x}-{stat.st_size:x}"'
    modified = email.utils.formatdate(stat.st_mtime, usegmt=True)
    validators = [["ETag", etag], ["Last-Modified", modified], ["Accept-Ranges", "bytes"]]
    whole = dict(answer, status=200, body=content.decode("latin-1"), repeat=1,
                 headers=answer.get("headers", []) + validators)
    wanted = header_value(headers, "range")
    if_range = header_value(headers, "if-range")
    if not answer.get("ranges") or wanted is None or (if_range is not None and if_range not in (etag, modified)):
        return whole
    first, _, last = wanted.removeprefix("bytes=").partition("-")
    first = int(first)
    last = min(int(last) if last else len(content) - 1, len(content) - 1)
    return dict(whole, status=206, body=content[first:last + 1].decode("latin-1"),
                headers=whole["headers"] + [["Content-Range", f"bytes {first}-{last}/{len(content)}"]])


def payload_of(answer):
    body = answer.get("body", "").encode("latin-1") * answer.get("repeat", 1)
    if answer.get("encoding"):
        body = gzip.compress(body)
    if answer.get("chunked"):
        pieces = [body[i:i + CHUNK] for i in range(0, len(body), CHUNK)]
        body = b"".join(b"%x\r\n%s\r\n" % (len(piece), piece) for piece in pieces) + b"0\r\n\r\n"
    return body


def head_of(answer, payload_size):
    status = answer.get("status", 200)
    try:
        reason = http.HTTPStatus(status).phrase
    except ValueError:
        reason = "Scripted"
    lines = [f"HTTP/1.1 {status} {reason}"]
    lines += [f"{name}: {value}" for name, value in answer.get("headers", [])]
    if answer.get("encoding"):
        lines.append(f"Content-Encoding: {answer['encoding']}")
    if answer.get("chunked"):
        lines.append("Transfer-Encoding: chunked")
    elif answer.get("content_length", True):
        lines.append(f"Content-Length: {payload_size}")
    lines.append("Connection: close")
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")


def send_paced(connection, data, pace):
    if pace is None:
        connection.sendall(data)
        return
    connection.sendall(data[:pace["after"]])
    for start in range(pace["after"], len(data), pace["bytes"]):
        time.sleep(pace["every"])
        connection.sendall(data[start:start + pace["bytes"]])


def send_answer(connection, method, answer):
    if answer.get("interim_every") is not None:
        while True:  # until the client closes the connection or the server's time limit
            connection.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            time.sleep(answer["interim_every"])
    if answer.get("raw") is not None:
        send_paced(connection, answer["raw"].encode("latin-1"), answer.get("pace"))
        return
    if answer.get("silent"):
        connection.recv(1)
        return
    payload = payload_of(answer)
    stall_after = answer.get("stall_after")
    cut_after = answer.get("cut_after")
    limit = min(n for n in (stall_after, cut_after, len(payload)) if n is not None)
    head = head_of(answer, len(payload))
    send_paced(connection, head if method == "HEAD" else head + payload[:limit], answer.get("pace"))
    if method == "HEAD":
        return
    if stall_after is not None and limit == stall_after:
        connection.recv(1)  # silent until the client gives up and closes


def server_context(cert, key, offer):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    if offer is not None:
        version, suites = TLS_OFFERS[offer]
        with warnings.catch_warnings():  # the versions before TLS 1.2 are deprecated, and wanted here
            warnings.simplefilter("ignore", DeprecationWarning)
            context.minimum_version = context.maximum_version = version
        if suites:
            context.set_ciphers(suites)
    return context


def main(directory, cert, key, time_limit, port=0, offer=None):
    context = server_context(cert, key, offer)
    try:
        server = Server(directory, context, port)
    except OSError as error:
        sys.exit(f"cannot listen on 127.0.0.1:{port}: {error}")
    end_after(time_limit)
    announce(directory, server.server_address[1], [os.getpid()])
    server.serve_forever()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("directory")
    parser.add_argument("cert")
    parser.add_argument("key")
    parser.add_argument("time_limit", type=float)
    parser.add_argument("port", type=int, nargs="?", default=0)
    parser.add_argument("--tls", choices=TLS_OFFERS, default=None)
    arguments = parser.parse_args()
    main(arguments.directory, arguments.cert, arguments.key, arguments.time_limit, arguments.port, arguments.tls)
