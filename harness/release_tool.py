"""zento-release driven from Python: its key pairs, its packs and verifications, with a password typed on a
pseudo-terminal when a command asks for one.

Every command runs with a time limit; a failing one raises Failure with its output.
"""

import base64
import json
import os
import subprocess

from harness import terminal
from harness.processes import Failure

COMMAND_LIMIT = 600
PACKAGE_NAME = "zento-2.0.zip"


class Result:
    """A command's exit code and its output (standard output and error together)."""

    def __init__(self, code, output):
        self.code = code
        self.output = output

    def __repr__(self):
        return f"exit {self.code}: {self.output[-3000:]}"


def run(arguments, env=None, limit=COMMAND_LIMIT):
    completed = subprocess.run(arguments, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=limit)
    return Result(completed.returncode, (completed.stdout + completed.stderr).decode("utf-8", errors="replace"))


def run_ok(arguments, **options):
    result = run(arguments, **options)
    if result.code != 0:
        raise Failure(f"{' '.join(map(str, arguments))}: {result}")
    return result


def run_on_terminal(arguments, password, limit=COMMAND_LIMIT):
    """arguments run on a new pseudo-terminal (harness.terminal), password typed at each of its prompts (a
    new password is asked twice)."""
    typed = terminal.run_on_terminal(arguments, [password, password], limit)
    return Result(typed.code, typed.output.decode("utf-8", errors="replace"))


def keygen(tool, directory, password=None):
    """A key pair made by keygen in directory, encrypted with password (typed on a terminal) or unencrypted;
    (secret key, public key, the command's result)."""
    arguments = [tool, "keygen", "--out", directory]
    if password is None:
        result = run_ok(arguments + ["--unencrypted"])
    else:
        result = run_on_terminal(arguments, password)
        if result.code != 0:
            raise Failure(f"keygen on a terminal: {result}")
    return os.path.join(directory, "release.key"), os.path.join(directory, "release.pub"), result


def pack_arguments(tool, new, out, url, exe=None, previous=None, key=None, method=None, extra=()):
    arguments = [tool, "pack", "--new", new, "--url", url, "--out", out]
    for option, value in (("--exe", exe), ("--previous", previous), ("--key", key), ("--method", method)):
        if value is not None:
            arguments += [option, value]
    return arguments + list(extra)


def pack(tool, new, out, url="https://127.0.0.1/packages/" + PACKAGE_NAME, env=None, **options):
    """The package and the manifest that pack writes into out: (package path, manifest document, result)."""
    result = run_ok(pack_arguments(tool, new, out, url, **options), env=env)
    return os.path.join(out, url.rsplit("/", 1)[1]), read_manifest(os.path.join(out, "manifest.json")), result


def read_manifest(path):
    with open(path, encoding="utf-8") as text:
        return json.load(text)


def verify(tool, manifest, package, public_key=None):
    arguments = [tool, "verify", "--manifest", manifest, "--package", package]
    return run(arguments + (["--key", public_key] if public_key else []))


def signature_text(manifest):
    """The minisign signature of a manifest document as the text of a .minisig file."""
    text = manifest["version"]["signature"]
    if text.startswith("untrusted comment:"):
        return text
    return base64.b64decode(text).decode("utf-8")
