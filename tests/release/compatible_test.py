"""Releases across the change that made a signed release state its product and number: a release packed by
this tree's zento-release installs with the headless runner of OLD_COMMIT, the updater users still hold, and
a release packed by OLD_COMMIT's zento-release is refused by this tree's signed runner, saying why. The old
runner and tool are built once from `git archive OLD_COMMIT` into --cache (a folder of the build tree),
trusting the release tests' key m.

    python3 -m tests.release.compatible_test CASE --source DIR --cache DIR --release EXE --headless EXE
        --app EXE --ca-dir DIR --keys-dir DIR
"""

import argparse
import os
import subprocess
import sys

from harness import release_tool, releases, servers
from harness.cases import Skipped, cases_of, main_of
from harness.processes import check, pids_running, stop_pid
from harness.releases import APP_NAME, MANIFEST_PATH
from tests.release import release_test

# The last commit whose signed releases state no product and number.
OLD_COMMIT = "c6d6334"
BUILD_LIMIT = 1200
RUN_WAIT = 120


def old_programs(options):
    """OLD_COMMIT's zento-headless (trusting key m) and zento-release, built once into the cache: their
    paths. Skipped where the checkout does not hold the commit (a shallow clone)."""
    if subprocess.run(["git", "-C", options.source, "cat-file", "-e", OLD_COMMIT + "^{commit}"],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        raise Skipped(f"the checkout does not hold commit {OLD_COMMIT} (a shallow clone?)")
    cache = os.path.join(options.cache, OLD_COMMIT)
    source, build = os.path.join(cache, "source"), os.path.join(cache, "build")
    programs = [os.path.join(build, "bin", name) for name in ("zento-headless", "zento-release")]
    if all(os.path.exists(program) for program in programs):
        return programs
    os.makedirs(source, exist_ok=True)
    archive = subprocess.run(["git", "-C", options.source, "archive", OLD_COMMIT], stdout=subprocess.PIPE,
                             check=True).stdout
    subprocess.run(["tar", "-x", "-C", source], input=archive, check=True)
    log_path = os.path.join(cache, "build.log")
    with open(log_path, "wb") as log:
        for command in (["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                         "-DZENTO_BUILD_TESTS=OFF", "-DZENTO_PACKAGE_KEYS=" + os.path.join(options.keys_dir, "m.pub")],
                        ["cmake", "--build", build, "-j", "6", "--target", "zento-headless", "zento-release"]):
            code = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                  timeout=BUILD_LIMIT).returncode
            check(code == 0, f"{' '.join(command)} failed: see {log_path}")
    return programs


def case_new_releases_install_with_the_old_updater(options, processes, work):
    """This tree's releases, signed by key m, installed over version 1.0 by OLD_COMMIT's runner."""
    headless, _ = old_programs(options)
    old = argparse.Namespace(**{**vars(options), "headless": headless})
    release_test.install_case(old, processes, work, [("Vietnamese names", release_test.vietnamese_names),
                                                     ("executable bits", release_test.executable_bits)])


def case_old_releases_are_refused_by_the_new_updater(options, processes, work):
    """A release packed and signed by OLD_COMMIT's zento-release is refused by this tree's signed runner
    before anything is closed or deleted: it states no number."""
    _, old_release = old_programs(options)
    root = os.path.join(work, "root")
    server = servers.start_nginx(processes, os.path.join(work, "server"), root, options.ca_dir,
                                 time_limit=RUN_WAIT)
    previous, release, install = (os.path.join(work, name) for name in ("previous", "release", "install"))
    releases.lay_out_previous_release(previous)
    release_test.sample_tree(release)
    releases.copy_executable(options.app, os.path.join(release, APP_NAME))
    releases.publish_packed(old_release, root, server, release, previous, os.path.join(options.keys_dir, "m.key"))
    releases.lay_out_old_install(install, options.app)
    before = release_test.tree_of(install)
    run = subprocess.run([options.headless, "--manifest-url", server.url(MANIFEST_PATH), "--ca-file",
                          os.path.join(options.ca_dir, "ca.pem"), "--install-dir", install],
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_WAIT)
    for pid in pids_running(os.path.join(install, APP_NAME)):
        stop_pid(pid)
    lines = run.stdout.decode("utf-8").splitlines()
    check(run.returncode == 1 and lines[-1:] == ["failed\tChữ ký bản cập nhật không hợp lệ: the trusted comment "
                                                 "names no product and release number"], f"the run: {lines[-3:]}")
    check(release_test.tree_of(install) == before, "the install folder is unchanged")


CASES = cases_of(globals())


def main():
    return main_of(CASES, "zento-compatible-", ("--source", "--cache", "--release", "--headless", "--app",
                                                 "--ca-dir", "--keys-dir"))


if __name__ == "__main__":
    sys.exit(main())
