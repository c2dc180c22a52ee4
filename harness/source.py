"""The source folder that a build was made from."""

import subprocess


def commit_of(source):
    """The first seven hex digits of the commit of the git checkout whose top folder is source, as a build
    names it; "no git commit" where source is no such folder."""
    prefix = subprocess.run(["git", "-C", source, "rev-parse", "--show-prefix"], capture_output=True, text=True)
    if prefix.returncode != 0 or prefix.stdout.strip():
        return "no git commit"
    head = subprocess.run(["git", "-C", source, "rev-parse", "HEAD"], capture_output=True, text=True, check=True)
    return head.stdout.strip()[:7]
