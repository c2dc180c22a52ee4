"""Minisign keys and signatures for releases, made by the real minisign tool, and the binding of a manifest's
instructions that a trusted comment carries (the updater's canonical form, README "Signed packages").

    python3 -m harness.signing DIR NAME PASSWORD   makes DIR/NAME.pub and DIR/NAME.key, encrypted with PASSWORD
"""

import base64
import hashlib
import os
import subprocess
import sys

from harness.processes import Failure
from harness.terminal import run_on_terminal

MINISIGN = "minisign"


def make_key(directory, name):
    """A key pair without a password: directory/name.pub and directory/name.key, made once; the .pub path."""
    public, secret = os.path.join(directory, name + ".pub"), os.path.join(directory, name + ".key")
    if not (os.path.exists(public) and os.path.exists(secret)):
        os.makedirs(directory, exist_ok=True)
        subprocess.run([MINISIGN, "-G", "-f", "-W", "-p", public, "-s", secret], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    return public


def make_encrypted_key(directory, name, password):
    """A key pair encrypted with password, typed at minisign's two prompts through a pseudo-terminal:
    directory/name.pub and directory/name.key; the .pub path. A failure of minisign raises Failure."""
    public, secret = os.path.join(directory, name + ".pub"), os.path.join(directory, name + ".key")
    os.makedirs(directory, exist_ok=True)
    run = run_on_terminal([MINISIGN, "-G", "-f", "-p", public, "-s", secret], [password, password])
    if run.code != 0 or run.prompts != 2:
        raise Failure(f"minisign -G failed ({run.code}, {run.prompts} prompts answered): {run.output!r}")
    return public


def key_id(public):
    """The key id of a minisign.pub, as minisign prints it."""
    with open(public, encoding="ascii") as text:
        line = text.read().splitlines()[1]
    return base64.b64decode(line)[2:10][::-1].hex().upper()


def binding(exe_filename, files_to_delete):
    names = b"".join(name.encode("utf-8") + b"\0" for name in files_to_delete)
    return f"zento: delete-sha256={hashlib.sha256(names).hexdigest()} exe={exe_filename}"


def statement(product="zento", number=1):
    """The release's product and number as a trusted comment states them, right before the binding."""
    return f"product:{product} number:{number}"


def signed_comment(exe_filename, files_to_delete, product="zento", number=1):
    """A trusted comment as an updater with keys requires it: the release's statement, then the binding."""
    return statement(product, number) + " " + binding(exe_filename, files_to_delete)


def sign(path, secret, trusted_comment, legacy=False):
    """The text of a minisign signature of the file at path by the secret key (prehashed, or legacy)."""
    signature = path + ".minisig"
    subprocess.run([MINISIGN, "-S", "-s", secret, "-m", path, "-x", signature, "-t", trusted_comment]
                   + (["-l"] if legacy else []), check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    with open(signature, encoding="utf-8") as text:
        return text.read()


def as_base64(signature_text):
    return base64.b64encode(signature_text.encode("utf-8")).decode("ascii")


if __name__ == "__main__":
    try:
        make_encrypted_key(*sys.argv[1:])
    except Failure as failure:
        sys.exit(str(failure))
