"""Minisign keys and signatures for releases, made by the real minisign tool, and the binding of a manifest's
instructions that a trusted comment carries (the updater's canonical form, README "Signed packages")."""

import base64
import hashlib
import os
import subprocess

MINISIGN = "minisign"


def make_key(directory, name):
    """A key pair without a password: directory/name.pub and directory/name.key, made once; the .pub path."""
    public, secret = os.path.join(directory, name + ".pub"), os.path.join(directory, name + ".key")
    if not (os.path.exists(public) and os.path.exists(secret)):
        os.makedirs(directory, exist_ok=True)
        subprocess.run([MINISIGN, "-G", "-f", "-W", "-p", public, "-s", secret], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    return public


def key_id(public):
    """The key id of a minisign.pub, as minisign prints it."""
    with open(public, encoding="ascii") as text:
        line = text.read().splitlines()[1]
    return base64.b64decode(line)[2:10][::-1].hex().upper()


def binding(exe_filename, files_to_delete):
    names = b"".join(name.encode("utf-8") + b"\0" for name in files_to_delete)
    return f"zento: delete-sha256={hashlib.sha256(names).hexdigest()} exe={exe_filename}"


def sign(path, secret, trusted_comment, legacy=False):
    """The text of a minisign signature of the file at path by the secret key (prehashed, or legacy)."""
    signature = path + ".minisig"
    subprocess.run([MINISIGN, "-S", "-s", secret, "-m", path, "-x", signature, "-t", trusted_comment]
                   + (["-l"] if legacy else []), check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    with open(signature, encoding="utf-8") as text:
        return text.read()


def as_base64(signature_text):
    return base64.b64encode(signature_text.encode("utf-8")).decode("ascii")
