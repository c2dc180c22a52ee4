"""Makes a certificate authority for one test run and server certificates, with openssl.

Files written into the directory:
  ca.pem                         the test root (hand it to the client as an extra root)
  localhost.pem / localhost.key  for 127.0.0.1: IP:127.0.0.1, DNS:127.0.0.1, DNS:localhost
  localhost_rsa.pem / .key       the same with an RSA key, for suites whose key exchange is RSA
  wrong_host.pem / .key          signed by the test root, for another host name only
  untrusted.pem / .key           for 127.0.0.1, signed by a second root that nobody trusts
  twin_a.pem, twin_b.pem         two more roots with one and the same subject name, different keys
  twin_a_server.pem / .key       for 127.0.0.1, signed by twin_a (twin_b_server: by twin_b)
"""

import os
import subprocess
import sys

LOOPBACK_NAMES = "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost"
OTHER_HOST_NAMES = "subjectAltName=DNS:other-host.invalid"


def run(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


TWIN_SUBJECT = "/CN=Zento test root twin"
EC_KEY = ("ec", "ec_paramgen_curve:prime256v1")
RSA_KEY = ("rsa", "rsa_keygen_bits:2048")


def make_root(directory, name, subject=None):
    key = os.path.join(directory, name + ".key")
    cert = os.path.join(directory, name + ".pem")
    run("req", "-x509", "-newkey", EC_KEY[0], "-pkeyopt", EC_KEY[1], "-nodes", "-keyout", key,
        "-out", cert, "-days", "2", "-subj", subject or f"/CN=Zento test root {name}",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    return cert, key


def make_server(directory, name, names, root, key_type=EC_KEY):
    key = os.path.join(directory, name + ".key")
    request = os.path.join(directory, name + ".csr")
    extensions = os.path.join(directory, name + ".ext")
    with open(extensions, "w", encoding="ascii") as out:
        out.write(names + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run("req", "-newkey", key_type[0], "-pkeyopt", key_type[1], "-nodes", "-keyout", key,
        "-out", request, "-subj", f"/CN={name}")
    run("x509", "-req", "-in", request, "-CA", root[0], "-CAkey", root[1], "-CAcreateserial",
        "-out", os.path.join(directory, name + ".pem"), "-days", "2", "-extfile", extensions)


def main(directory):
    os.makedirs(directory, exist_ok=True)
    root = make_root(directory, "ca")
    other_root = make_root(directory, "other_ca")
    make_server(directory, "localhost", LOOPBACK_NAMES, root)
    make_server(directory, "localhost_rsa", LOOPBACK_NAMES, root, RSA_KEY)
    make_server(directory, "wrong_host", OTHER_HOST_NAMES, root)
    make_server(directory, "untrusted", LOOPBACK_NAMES, other_root)
    for twin in ("twin_a", "twin_b"):
        make_server(directory, twin + "_server", LOOPBACK_NAMES, make_root(directory, twin, TWIN_SUBJECT))


if __name__ == "__main__":
    main(sys.argv[1])
