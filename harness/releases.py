"""The stand-in application's releases: version 2.0 on the server (the package and the manifest that names
it) and version 1.0 laid out in an install folder, with what tells the two apart.
"""

import hashlib
import json
import os
import shutil
import stat
import subprocess
import time
import zipfile

from harness import release_tool, signing
from harness.processes import pids_running, wait_until

MANIFEST_PATH = "/versions/latest/id/12"
PACKAGE_PATH = "/packages/zento-2.0.zip"
APP_NAME = "Zento.exe"
UPDATER_NAME = "zento_updater"
# In a subfolder and with a space, read-only in the old install (under Wine: the read-only attribute).
OBSOLETE_FILE = "plugins/old codec.dll"
# What a release made by zento-release states it is, in the package and so in the install folder.
STATEMENT_FILE = ".zento-installed-release"

# The files of the new version besides the executable, by name.
NEW_FILES = {
    "version.txt": "2.0\n",
    "README.txt": "Zento 2.0\n\nNew in this version: faster start, a new editor.\n",
    "data/strings_vi.txt": "chao=Xin chào\nthoat=Thoát\n",
    "data/settings.json": '{"theme": "dark", "autosave": true}\n',
}
OLD_FILES = {
    "version.txt": "1.0\n",
    "README.txt": "Zento 1.0\n",
    "data/strings_vi.txt": "chao=Chào\n",
    OBSOLETE_FILE: "an old codec that 2.0 no longer needs\n",
}


def served_path(root, url_path):
    """The file below root that a server of root serves at url_path."""
    return os.path.join(root, *url_path.strip("/").split("/"))


def manifest(package_url, files_to_delete=(OBSOLETE_FILE,), success=True, signature=None):
    """The manifest's JSON text; the member "signature" only when one is given."""
    version = {"exe_link": package_url, "exe_filename": APP_NAME, "files_to_delete": list(files_to_delete)}
    if signature is not None:
        version["signature"] = signature
    return json.dumps({"success": success, "version": version}, indent=2)


def write_package(path, app_exe, extra_entries=()):
    """The update package: app_exe as Zento.exe (executable), the new files, then extra (name, path)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        entry = zipfile.ZipInfo(APP_NAME, date_time=time.localtime()[:6])
        entry.create_system = 3  # Unix, so that the mode below counts
        entry.external_attr = 0o100755 << 16
        entry.compress_type = zipfile.ZIP_DEFLATED
        with open(app_exe, "rb") as exe:
            package.writestr(entry, exe.read())
        for name, text in NEW_FILES.items():
            package.writestr(name, text)
        for name, source in extra_entries:
            package.write(source, name)


def lay_out_release(directory, app_exe, extra_entries=()):
    """Version 2.0 as the vendor's release folder: app_exe as Zento.exe (executable), the new files, then
    extra (name, path)."""
    os.makedirs(directory, exist_ok=True)
    copy_executable(app_exe, os.path.join(directory, APP_NAME))
    for name, text in NEW_FILES.items():
        write_text(os.path.join(directory, name), text)
    for name, source in extra_entries:
        os.makedirs(os.path.dirname(os.path.join(directory, name)), exist_ok=True)
        shutil.copyfile(source, os.path.join(directory, name))


def lay_out_previous_release(directory):
    """Version 1.0 as the vendor kept it: its files and the executable (of no matter what bytes)."""
    for name, text in OLD_FILES.items():
        write_text(os.path.join(directory, name), text)
    write_text(os.path.join(directory, APP_NAME), "1.0\n")


def publish_packed(tool, root, server, release, previous, secret_key=None, success=True):
    """The release folder packed by zento-release (tool) against the previous one, served below root by
    server (whose port the package link names) as PACKAGE_PATH, its index beside it, with its manifest
    answering with success,
    signed by secret_key when one is given; pack's output."""
    out = root + ".out"
    shutil.rmtree(out, ignore_errors=True)
    _package, document, result = release_tool.pack(tool, release, out, server.url(PACKAGE_PATH), exe=APP_NAME,
                                                   previous=previous, key=secret_key)
    # Every file pack writes but the manifest lies beside the package, as a vendor serves them.
    served = os.path.dirname(served_path(root, PACKAGE_PATH))
    os.makedirs(served, exist_ok=True)
    for name in os.listdir(out):
        if name != "manifest.json":
            os.replace(os.path.join(out, name), os.path.join(served, name))
    document["success"] = success
    write_text(served_path(root, MANIFEST_PATH), json.dumps(document, indent=2))
    return result.output


def pack_release(tool, root, server, app_exe, success=True, extra_entries=(), secret_key=None):
    """Version 2.0 (lay_out_release) packed by zento-release against version 1.0 and served (publish_packed);
    pack's output."""
    release, previous = root + ".release", root + ".previous"
    lay_out_release(release, app_exe, extra_entries)
    lay_out_previous_release(previous)
    return publish_packed(tool, root, server, release, previous, secret_key, success)


def publish_release(root, server, app_exe, success=True, extra_entries=(), files_to_delete=(OBSOLETE_FILE,),
                    secret_key=None):
    """The package made here with zipfile and the manifest below root, for server (whose port the package
    link names), signed by the minisign secret_key when one is given (the trusted comment binding the
    manifest's instructions); the package's path."""
    package = served_path(root, PACKAGE_PATH)
    write_package(package, app_exe, extra_entries)
    signature = None
    if secret_key:
        signature = signing.sign(package, secret_key, signing.signed_comment(APP_NAME, files_to_delete))
    write_text(served_path(root, MANIFEST_PATH),
               manifest(server.url(PACKAGE_PATH), files_to_delete, success, signature))
    return package


def with_marker(exe, target):
    """A copy of exe at target with bytes after its end, which a loader ignores: another file that still runs;
    target."""
    with open(exe, "rb") as source, open(target, "wb") as out:
        out.write(source.read() + b"\nnew version\n")
    return target


def write_text(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def read_text(path):
    data = read_bytes(path)
    return None if data is None else data.decode("utf-8")


def read_bytes(path):
    try:
        with open(path, "rb") as data:
            return data.read()
    except FileNotFoundError:
        return None


def lay_out_old_install(directory, app_exe=None, updater=None):
    """Version 1.0: its files, the obsolete one read-only, Zento.exe (app_exe) and the updater when given."""
    for name, text in OLD_FILES.items():
        write_text(os.path.join(directory, name), text)
    os.chmod(os.path.join(directory, OBSOLETE_FILE), stat.S_IRUSR)
    if app_exe:
        copy_executable(app_exe, os.path.join(directory, APP_NAME))
    if updater:
        copy_executable(updater, os.path.join(directory, UPDATER_NAME))


def copy_executable(source, target):
    with open(source, "rb") as src, open(target, "wb") as out:
        out.write(src.read())
    os.chmod(target, 0o755)


def start_app(processes, directory):
    """Zento.exe of directory (the demo's stand-in), started there; returns once it has recorded its start."""
    log = os.path.join(directory, "app-started.txt")
    before = (read_text(log) or "").count("\n")
    app = processes.start([os.path.join(directory, APP_NAME)], cwd=directory, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: (read_text(log) or "").count("\n") > before, "the application to start")
    return app


def adopt_apps_in(processes, install, running=pids_running):
    """The applications started in install, stopped with processes; running(exe) gives the pids that run exe."""
    for pid in running(os.path.join(install, APP_NAME)):
        processes.adopt(pid)


def adopt_started_apps(processes, work):
    """The applications started in the install folders named "install" below work, stopped with processes."""
    for parent, dirs, _names in os.walk(work):
        if "install" in dirs:
            adopt_apps_in(processes, os.path.join(parent, "install"))


def update_failures(install, app_exe):
    """What the update did not do to install: the obsolete file removed, version 2.0's files in place (its
    Zento.exe being app_exe)."""
    failures = []
    if os.path.lexists(os.path.join(install, OBSOLETE_FILE)):
        failures.append(f"the obsolete file {OBSOLETE_FILE} is still there")
    if read_bytes(os.path.join(install, APP_NAME)) != read_bytes(app_exe):
        failures.append(f"{APP_NAME} was not extracted whole")
    for name, text in NEW_FILES.items():
        if read_text(os.path.join(install, name)) != text:
            failures.append(f"{name} does not hold version 2.0")
    return failures


def file_digest(path):
    with open(path, "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()[:12]


def install_files(directory):
    """Every file below directory by its relative name: (short digest of its contents, modification time)."""
    return snapshot(directory, lambda path: (file_digest(path), os.stat(path).st_mtime_ns))


def snapshot(directory, describe=read_bytes, folders=False, skip=()):
    """What directory holds, to compare before and after a run: every file below it by its relative name as
    describe(path) gives it (its bytes unless told), a link as "link:" and its target, not followed; with
    folders, every folder too, as its name and "/", valued None. Files named as in skip are passed over."""
    found = {}
    for parent, dirs, names in os.walk(directory):
        for name in dirs + names:
            path = os.path.join(parent, name)
            relative = os.path.relpath(path, directory)
            if os.path.islink(path):
                found[relative] = "link:" + os.readlink(path)
            elif name in dirs:
                if folders:
                    found[relative + "/"] = None
            elif name not in skip:
                found[relative] = describe(path)
    return found


def change_one_byte(path):
    """The file at path with the lowest bit of its middle byte flipped: the smallest change a check must see."""
    data = bytearray(read_bytes(path))
    data[len(data) // 2] ^= 0x01
    with open(path, "wb") as out:
        out.write(data)
