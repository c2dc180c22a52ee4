"""Makes a minisign key pair encrypted with a password, typed at minisign's prompts through a pseudo-terminal:
make_encrypted_key.py DIR NAME PASSWORD writes DIR/NAME.pub and DIR/NAME.key."""

import os
import sys

from harness.terminal import run_on_terminal


def main(directory, name, password):
    os.makedirs(directory, exist_ok=True)
    public, secret = os.path.join(directory, name + ".pub"), os.path.join(directory, name + ".key")
    run = run_on_terminal(["minisign", "-G", "-f", "-p", public, "-s", secret], [password, password])
    if run.code != 0 or run.prompts != 2:
        sys.exit(f"minisign -G failed ({run.code}, {run.prompts} prompts answered): {run.output!r}")


if __name__ == "__main__":
    main(*sys.argv[1:])
