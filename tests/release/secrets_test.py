"""No byte of a secret is left in freed heap memory: `zento-release keygen` and `pack` run with a preloaded
free() and realloc() (freed_secrets.c) that search every block they release for the key's 64 secret bytes,
the part of the key file's base64 line that holds them, the start of a secret key line (known before keygen
makes one), and the password; each find is a failure.

What it sees: every block that malloc's users (libstdc++'s new and delete included) give back before the
process ends. What it cannot see: memory mapped by other means (libsodium's guarded pages among them, wiped
by sodium_free), copies on the stack, blocks never freed, and what the kernel holds."""

import base64
import hashlib
import os
import struct
import subprocess
import sys

from harness import release_tool
from harness.cases import cases_of, main_of
from harness.processes import check
from harness.releases import APP_NAME

PASSWORD = "mật khẩu không để lại dấu"
UNTRUSTED = "untrusted comment: "
HEADER_SIZE = 54  # "Ed", the key derivation, "B2", salt, two limits
SECRET_AT = HEADER_SIZE + 8  # after the key id
SECRET_SIZE = 64
# The characters of the base64 line that hold the secret bytes: groups of 3 bytes from byte 63 to 125.
SECRET_CHARACTERS = slice(84, 168)
# The first 8 characters of a secret key line: "Ed", the key derivation (none or "Sc"), "B2".
PLAIN_LINE_START, ENCRYPTED_LINE_START = b"RWQAAEIy", b"RWRTY0Iy"
# Small scrypt limits a key file may name: libsodium derives with N = 2^14, r = 8, p = 1 from them.
OPSLIMIT, MEMLIMIT = 524288, 16777216


def key_line(path):
    with open(path, encoding="ascii") as text:
        return text.read().splitlines()[1]


def encrypted_copy(plain_key, path):
    """The key of plain_key written to path encrypted with PASSWORD, as minisign lays it out, with small
    scrypt limits."""
    stored = bytearray(base64.b64decode(key_line(plain_key)))
    salt = os.urandom(32)
    stream = hashlib.scrypt(PASSWORD.encode("utf-8"), salt=salt, n=1 << 14, r=8, p=1, maxmem=64 << 20,
                            dklen=len(stored) - HEADER_SIZE)
    header = b"Ed" + b"Sc" + b"B2" + salt + struct.pack("<QQ", OPSLIMIT, MEMLIMIT)
    body = bytes(a ^ b for a, b in zip(stored[HEADER_SIZE:], stream))
    with open(path, "w", encoding="ascii") as out:
        out.write(UNTRUSTED + "minisign encrypted secret key\n" + base64.b64encode(header + body).decode() + "\n")


def write_needles(path, needles):
    with open(path, "wb") as out:
        for needle in needles:
            out.write(struct.pack("<I", len(needle)) + needle)


def watched_env(options, work, needles, extra=None):
    """The environment of a watched run and the file its finds go to."""
    secrets, found = os.path.join(work, "secrets.bin"), os.path.join(work, "found.txt")
    write_needles(secrets, needles)
    if os.path.exists(found):
        os.remove(found)
    env = dict(os.environ, LD_PRELOAD=options.watch, ZENTO_SECRETS=secrets, ZENTO_SECRETS_FOUND=found)
    env.update(extra or {})
    return env, found


def finds(found):
    if not os.path.exists(found):
        return []
    with open(found, encoding="ascii") as text:
        return text.read().splitlines()


def check_frees_no_secret(options, work, what, arguments, needles, password=None):
    """arguments (after the tool) run under the watch, the password in ZENTO_TEST_PASSWORD: it succeeds and no
    block it frees holds one of needles."""
    env, found = watched_env(options, work, needles, {"ZENTO_TEST_PASSWORD": password} if password else {})
    result = release_tool.run([options.tool, *arguments], env=env)
    check(result.code == 0, f"{what} under the watch: {result}")
    check(finds(found) == [], f"{what} freed blocks holding a secret (needle, block size): {finds(found)}")


def password_arguments(password):
    return ["--password-env", "ZENTO_TEST_PASSWORD"] if password else []


def case_keygen_and_pack_free_no_secret(options, _processes, work):
    """keygen makes a key unencrypted and encrypted (its password from the environment); pack signs with the
    unencrypted key and with the same key encrypted: no block freed holds a secret. The watch itself reports
    a block that does."""
    for what, folder, start, password in [("keygen, unencrypted", "plain", PLAIN_LINE_START, None),
                                          ("keygen, encrypted", "made locked", ENCRYPTED_LINE_START, PASSWORD)]:
        out = os.path.join(work, folder)
        needles = [start] + ([password.encode("utf-8")] if password else [])
        check_frees_no_secret(options, work, what,
                              ["keygen", "--out", out] + (password_arguments(password) or ["--unencrypted"]),
                              needles, password)
        line = key_line(os.path.join(out, "release.key"))
        check(line.encode("ascii").startswith(start), f"{what}: the key line starts otherwise: {line[:8]}")

    plain = os.path.join(work, "plain", "release.key")
    locked = os.path.join(work, "locked.key")
    encrypted_copy(plain, locked)
    secret = base64.b64decode(key_line(plain))[SECRET_AT:SECRET_AT + SECRET_SIZE]
    release = os.path.join(work, "release")
    os.makedirs(os.path.join(release, "docs"))
    with open(os.path.join(release, APP_NAME), "wb") as out:
        out.write(b"MZ the program\n")
    with open(os.path.join(release, "docs", "read me.txt"), "w", encoding="utf-8") as out:
        out.write("Zento 2.0\n" * 300)
    for what, key, start, password in [("pack, an unencrypted key", plain, PLAIN_LINE_START, None),
                                       ("pack, an encrypted key", locked, ENCRYPTED_LINE_START, PASSWORD)]:
        needles = [secret, key_line(key)[SECRET_CHARACTERS].encode("ascii"), start]
        needles += [password.encode("utf-8")] if password else []
        out = os.path.join(work, "out " + what)
        arguments = release_tool.pack_arguments(options.tool, release, out, "https://127.0.0.1/p/zento-2.0.zip",
                                                exe=APP_NAME, key=key, extra=password_arguments(password))
        check_frees_no_secret(options, work, what, arguments[1:], needles, password)
        manifest = release_tool.read_manifest(os.path.join(out, "manifest.json"))
        check(release_tool.signature_text(manifest).startswith("untrusted comment:"), f"{what} signed nothing")

    # The watch sees a block that a process frees: Python's bytearray of this size comes from malloc.
    env, found = watched_env(options, work, [secret])
    program = f"b = bytearray(bytes.fromhex('{secret.hex()}') * 16)\ndel b\n"
    subprocess.run([sys.executable, "-c", program], env=env, check=True, timeout=60)
    check(finds(found) != [] and finds(found)[0].startswith("0 "), f"the watch missed a freed secret: {finds(found)}")


CASES = cases_of(globals())


def main():
    return main_of(CASES, "zento-release-secrets-", ("--tool", "--watch"))


if __name__ == "__main__":
    sys.exit(main())
