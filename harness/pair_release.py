"""A pair's release B (harness/release_pairs.py) packed by zento-release against A and published as a vendor
does: every file pack writes into --out served from the package URL's folder, the manifest at MANIFEST_PATH;
and the same manifest without its index link at FULL_MANIFEST_PATH, which an updater can only take by the full
path. Install folders laid out as A, the trees runs leave there, and the bytes a server counted for a run.
"""

import json
import os
import shutil
import stat
import subprocess
import time

from harness import release_tool, releases
from harness.processes import check
from harness.releases import APP_NAME, MANIFEST_PATH, PACKAGE_PATH

FULL_MANIFEST_PATH = "/versions/full/id/12"
RUN_LIMIT = 600
# nginx logs a request once its answer is sent: the log is read once it has stopped growing for this long.
LOG_SETTLE = 0.3


def lay_out(folder, target, app):
    """target as a release or install folder: folder's files (linked where the file system allows: no run
    writes into a file in place, pack and the updater make new files) and app as the executable."""
    if subprocess.run(["cp", "-al", folder, target], stderr=subprocess.DEVNULL).returncode != 0:
        shutil.rmtree(target, ignore_errors=True)
        subprocess.run(["cp", "-a", folder, target], check=True)
    releases.copy_executable(app, os.path.join(target, APP_NAME))
    return target


def install_copy(folder, target, app):
    """target as an install folder holding folder's files as real copies (a full path's extraction writes
    into the files it finds) and app as the executable."""
    subprocess.run(["cp", "-a", folder, target], check=True)
    releases.copy_executable(app, os.path.join(target, APP_NAME))
    return target


class PackedRelease:
    """B packed against A (unless previous is False) into work/out, for the server whose URLs it names."""

    def __init__(self, tool, work, pair, app, server_url, previous=True, key=None, wrapper=(), path_arg=str):
        """wrapper: what runs tool (Wine, say); path_arg: a folder as tool is to be told it. work is made anew."""
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        self.release = lay_out(pair.b, os.path.join(work, "release-b"), app)
        self.earlier = lay_out(pair.a, os.path.join(work, "release-a"), app) if previous else None
        earlier = self.earlier and path_arg(self.earlier)
        self.out = os.path.join(work, "out")
        url = server_url(PACKAGE_PATH)
        self.result = release_tool.run_ok([*wrapper, *release_tool.pack_arguments(
            tool, path_arg(self.release), path_arg(self.out), url, exe=APP_NAME, previous=earlier,
            key=key and path_arg(key))])
        self.package = os.path.join(self.out, url.rsplit("/", 1)[1])
        self.manifest = release_tool.read_manifest(os.path.join(self.out, "manifest.json"))
        link = self.manifest["version"].get("index_link")
        self.index = os.path.join(self.out, link.rsplit("/", 1)[1]) if link else None

    def index_document(self):
        with open(self.index, encoding="utf-8") as text:
            return json.load(text)

    def publish(self, root):
        """Every file of out but the manifest below root at the package URL's folder, the manifest at
        MANIFEST_PATH, the one without the index link at FULL_MANIFEST_PATH: {name: served path}."""
        folder = os.path.dirname(releases.served_path(root, PACKAGE_PATH))
        os.makedirs(folder, exist_ok=True)
        served = {}
        for name in os.listdir(self.out):
            if name != "manifest.json":
                served[name] = os.path.join(folder, name)
                shutil.copyfile(os.path.join(self.out, name), served[name])
        full = json.loads(json.dumps(self.manifest))
        full["version"].pop("index_link", None)
        releases.write_text(releases.served_path(root, MANIFEST_PATH), json.dumps(self.manifest, indent=2))
        releases.write_text(releases.served_path(root, FULL_MANIFEST_PATH), json.dumps(full, indent=2))
        return served


def run_headless(headless, manifest_url, ca_file, install, wrapper=(), install_arg=None, out_path=None):
    """The headless runner (under wrapper, Wine say) updating install from manifest_url: (exit code, its
    lines). install_arg is the folder as the runner is to be told it (its Windows path)."""
    command = [*wrapper, headless, "--manifest-url", manifest_url, "--ca-file", ca_file, "--install-dir",
               install_arg or install]
    out_path = out_path or install + ".out"
    with open(out_path, "wb") as out:
        code = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                              timeout=RUN_LIMIT).returncode
    return code, (releases.read_text(out_path) or "").splitlines() or [""]


def check_finished(code, lines, what):
    check(code == 0 and lines[-1] == "finished", f"{what}: the run succeeds: {lines[-12:]}")


def tree(install, skip=()):
    """Every file and folder of install (but the files named as in skip): a file by (short digest, permission
    bits), a folder as None."""
    return releases.snapshot(install, lambda path: (releases.file_digest(path), stat.S_IMODE(os.stat(path).st_mode)),
                             folders=True, skip=skip)


def tree_difference(ours, theirs):
    """The names whose entries differ between two trees, at most ten of them, or "" when they are equal."""
    names = sorted(name for name in set(ours) | set(theirs) if ours.get(name, "absent") != theirs.get(name, "absent"))
    return ", ".join(f"{name}: {ours.get(name, 'absent')} against {theirs.get(name, 'absent')}"
                     for name in names[:10])


def settled_requests(server, at_least=0):
    """The server's logged requests once at least at_least are there and the log has stopped growing; none
    from a server that keeps no access log (the scripted one)."""
    if not os.path.exists(os.path.join(server.directory, "access.log")):
        return []
    deadline = time.monotonic() + 10
    seen = server.requests()
    while time.monotonic() < deadline:
        time.sleep(LOG_SETTLE)
        now = server.requests()
        if len(now) == len(seen) and len(now) >= at_least:
            return now
        seen = now
    return seen


def bytes_sent(requests):
    return sum(request["sent"] for request in requests)
