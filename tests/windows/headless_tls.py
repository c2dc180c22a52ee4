"""The transport's floor of the Windows headless runner under Wine: scripted servers on 127.0.0.1 that offer
only TLS 1.0, only TLS 1.1, or TLS 1.2 with only suites that are not AEAD or not forward-secret are refused
before a request is sent, as a connection failure; TLS 1.2 servers with ECDHE and AES-GCM or
ChaCha20-Poly1305 are reached (their 404 for the manifest shows it). The build's mbedTLS has no TLS 1.3, so a
server that speaks only TLS 1.3 is refused too.

    python3 -m tests.windows.headless_tls WINE HEADLESS_EXE
"""

import os
import subprocess
import sys

from harness import releases, servers, wine
from harness.releases import MANIFEST_PATH
from harness.wine import windows_path

RUN_LIMIT = 60
# (offer of the scripted server, its certificate, whether the runner reaches it)
OFFERS = (
    ("tls1.0", "localhost", False),
    ("tls1.1", "localhost", False),
    ("tls1.2-cbc", "localhost", False),
    ("tls1.2-cbc", "localhost_rsa", False),
    ("tls1.2-rsa-kx", "localhost_rsa", False),
    ("tls1.2-ecdhe-gcm", "localhost", True),
    ("tls1.2-ecdhe-gcm", "localhost_rsa", True),
    ("tls1.2-ecdhe-chacha", "localhost", True),
    ("tls1.3", "localhost", False),
)


def requests_seen(server):
    log = releases.read_text(os.path.join(server.directory, "requests.log")) or ""
    return [line for line in log.splitlines() if line.startswith("REQUEST ")]


def reached_failures(name, server, url, last):
    if last != f"failed\tKhông kết nối được máy chủ: {url}: status code 404" or not requests_seen(server):
        return [f"{name} was not reached: {last!r}"]
    return []


def refused_failures(name, server, url, last):
    refused = f"failed\tKhông kết nối được máy chủ: {url}: Connection Failed: "
    failures = []
    if not last.startswith(refused) or len(last) == len(refused):
        failures.append(f"{name} did not fail as a connection failure with a reason: {last!r}")
    if requests_seen(server):
        failures.append(f"{name} got a request: {requests_seen(server)}")
    return failures


def run(wine_exe, headless, work, processes):
    ca = os.path.join(work, "ca")
    servers.make_ca(ca)
    install = os.path.join(work, "install")
    os.makedirs(install)

    def last_status(url):
        result = subprocess.run([wine_exe, headless, "--manifest-url", url,
                                 "--ca-file", windows_path(os.path.join(ca, "ca.pem")),
                                 "--install-dir", windows_path(install)], capture_output=True, timeout=RUN_LIMIT)
        lines = result.stdout.decode("utf-8", errors="replace").splitlines()
        return lines[-1] if lines else ""

    failures = []
    for offer, cert, reached in OFFERS:
        name = f"{offer} ({cert})"
        server = servers.start_scripted(processes, os.path.join(work, name), ca, {}, tls_offer=offer, cert=cert)
        url = server.url(MANIFEST_PATH)
        last = last_status(url)
        server.stop()
        print(f"{name}: {last}")
        failures += (reached_failures if reached else refused_failures)(name, server, url, last)
    return failures


def main(wine_exe, headless):
    return wine.run_driver("zento-wine-tls-",
                           lambda work, install, processes: run(wine_exe, headless, work, processes), install=())

if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
