"""A headless test build that holds two minisign keys (A and B) against nginx on 127.0.0.1: what it installs
and what it refuses, signed by the real minisign tool.

    python3 -m tests.e2e.signed_test CASE --headless EXE --app EXE --ca-dir DIR --keys-dir DIR

--keys-dir holds the key pairs a, b (trusted by the build) and c (not). A refusal writes nothing of the
package: the install folder is compared byte for byte, and a refusal at manifest time leaves the running
application running.
"""

import os
import subprocess
import sys

from harness import releases, servers, signing
from harness.cases import cases_of, main_of
from harness.processes import check, pids_running
from harness.releases import (APP_NAME, MANIFEST_PATH, OBSOLETE_FILE, PACKAGE_PATH, STATEMENT_FILE, read_bytes,
                              read_text)

INVALID = "Chữ ký bản cập nhật không hợp lệ: "
RUN_WAIT = 60
# Several times the 8 MiB ring through which the package's digest is taken while it arrives.
BIG_ENTRY = 30 * 1024 * 1024


class Run:
    """One release on nginx, an old install with its application running, and the test build run on it."""

    def __init__(self, options, processes, work, extra_entries=()):
        self.options = options
        self.work = work
        self.root = os.path.join(work, "root")
        self.server = servers.start_nginx(processes, os.path.join(work, "server"), self.root, options.ca_dir)
        self.package = releases.served_path(self.root, PACKAGE_PATH)
        releases.write_package(self.package, options.app, extra_entries)
        self.install = os.path.join(work, "install")
        releases.lay_out_old_install(self.install, options.app)
        self.app = releases.start_app(processes, self.install)

    def key(self, name):
        return os.path.join(self.options.keys_dir, name + ".key")

    def sign(self, key="a", files_to_delete=(OBSOLETE_FILE,), legacy=False, comment=None, product="zento", number=1):
        """The package's signature text, its trusted comment stating the release and binding the manifest's
        instructions unless another comment is given."""
        if comment is None:
            comment = signing.signed_comment(APP_NAME, files_to_delete, product, number)
        return signing.sign(self.package, self.key(key), comment, legacy)

    def carry_statement(self, product, number):
        """The package made again with a statement file naming product and number."""
        statement = os.path.join(self.work, "statement")
        releases.write_text(statement, f"product:{product} number:{number}\n")
        releases.write_package(self.package, self.options.app, [(STATEMENT_FILE, statement)])

    def publish(self, signature, files_to_delete=(OBSOLETE_FILE,)):
        releases.write_text(releases.served_path(self.root, MANIFEST_PATH),
                            releases.manifest(self.server.url(PACKAGE_PATH), files_to_delete, signature=signature))

    def run(self):
        """The headless run: (exit code, its lines)."""
        out_path = os.path.join(self.work, "headless.out")
        with open(out_path, "wb") as out:
            code = subprocess.run([self.options.headless, "--manifest-url", self.server.url(MANIFEST_PATH),
                                   "--ca-file", os.path.join(self.options.ca_dir, "ca.pem"), "--install-dir",
                                   self.install], stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                  timeout=RUN_WAIT).returncode
        return code, (read_text(out_path) or "").splitlines() or [""]

    def snapshot(self):
        """Every file of the install folder (the application's start log aside) with its bytes."""
        return releases.snapshot(self.install, skip=("app-started.txt",))

    def expect_installed(self, what):
        code, lines = self.run()
        check(code == 0 and lines[-1] == "finished", f"{what}: the run succeeds ({lines[-1]})")
        failures = releases.update_failures(self.install, self.options.app)
        check(not failures, f"{what}: " + "; ".join(failures))

    def expect_refused(self, text, app_keeps_running):
        before = self.snapshot()
        code, lines = self.run()
        check(code == 1 and lines[-1] == "failed\t" + text, f"refused with {text!r}: {lines[-1]!r}")
        check(self.snapshot() == before, f"{text!r}: the install folder is unchanged, byte for byte")
        if app_keeps_running:
            percents = [float(line.split("\t")[1]) for line in lines if line.startswith("progress\t")]
            check(max(percents) < 10, f"{text!r}: refused before the 10 % status: {lines}")
        running = len(pids_running(os.path.join(self.install, APP_NAME))) > 0
        check(running == app_keeps_running,
              f"{text!r}: the application " + ("keeps running" if app_keeps_running else "was closed"))


def fresh_run(options, processes, work, name, extra_entries=()):
    directory = os.path.join(work, name)
    os.makedirs(directory)
    return Run(options, processes, directory, extra_entries)


def case_installs_both_forms_both_encodings_either_key(options, processes, work):
    """Prehashed (minisign's default) as text, legacy as base64, key B after other words of its own: each
    installs; the package holds an entry larger than the ring that the digest is taken through, several times
    over."""
    big = os.path.join(work, "big.bin")
    with open(big, "wb") as out:
        out.write(os.urandom(BIG_ENTRY))
    variants = [
        ("prehashed by A, text", lambda run: run.sign()),
        ("legacy by A, base64", lambda run: signing.as_base64(run.sign(legacy=True))),
        ("prehashed by B, base64, words of its own first",
         lambda run: signing.as_base64(run.sign("b", comment="release 2.0 " + signing.signed_comment(
             APP_NAME, [OBSOLETE_FILE], number=7)))),
    ]
    for number, (what, make) in enumerate(variants):
        run = fresh_run(options, processes, work, f"run{number}", [("assets/big.bin", big)])
        run.publish(make(run))
        run.expect_installed(what)
        check(read_bytes(os.path.join(run.install, "assets", "big.bin")) == read_bytes(big),
              f"{what}: the big entry in place")
        run.server.stop()


def case_refuses_at_manifest_time_with_the_app_running(options, processes, work):
    """Each manifest-time refusal before anything is closed or removed."""
    one_mb = "A" * (1024 * 1024)
    refusals = [
        ("no signature", lambda run: None, "Bản cập nhật không có chữ ký"),
        ("another key", lambda run: run.sign("c"), None),
        ("altered trusted comment", lambda run: run.sign().replace("exe=Zento.exe", "exe=Zento.exe "),
         INVALID + "the trusted comment does not match its signature"),
        ("other exe_filename", lambda run: run.sign(comment=signing.signed_comment("Other.exe", [OBSOLETE_FILE])),
         INVALID + "the manifest's instructions differ from the signed ones"),
        ("other files_to_delete", lambda run: run.sign(files_to_delete=()),
         INVALID + "the manifest's instructions differ from the signed ones"),
        ("plain minisign -S", lambda run: run.sign(comment="release 2.0"),
         INVALID + "the trusted comment binds no instructions"),
        ("as today's pack signs, no product and number",
         lambda run: run.sign(comment="file:zento.zip made-by:zento-release 1.0.0 (c6d6334) "
                                      + signing.binding(APP_NAME, [OBSOLETE_FILE])),
         INVALID + "the trusted comment names no product and release number"),
        ("malformed", lambda run: run.sign().replace("\ntrusted comment: ", "\ncomment: "),
         INVALID + "the third line is not a trusted comment"),
        ("a megabyte", lambda run: one_mb, INVALID + "the signature member is 1048576 bytes, more than 16384"),
        ("not a string", lambda run: {"text": "x"}, INVALID + "the signature member is not a string"),
    ]
    run = fresh_run(options, processes, work, "run")
    for what, make, text in refusals:
        run.publish(make(run))
        if text is None:
            text = INVALID + f"key id {signing.key_id(os.path.join(options.keys_dir, 'c.pub'))} is not trusted " \
                             "by this updater"
        run.expect_refused(text, app_keeps_running=True)
        check(len(pids_running(os.path.join(run.install, APP_NAME))) == 1, f"{what}: one application runs")


def case_refuses_a_changed_package_writing_nothing(options, processes, work):
    """One byte of the package changed after signing, in either form: refused after the download, nothing of
    it written (no file to delete, so the whole folder stays as it was)."""
    for number, legacy in enumerate((False, True)):
        run = fresh_run(options, processes, work, f"run{number}")
        run.publish(run.sign(files_to_delete=(), legacy=legacy), files_to_delete=())
        releases.change_one_byte(run.package)
        run.expect_refused(INVALID + "the package does not match its signature", app_keeps_running=False)
        run.server.stop()


def case_the_installed_number_is_a_floor(options, processes, work):
    """Number 2 installed: number 1 is refused before anything is closed or removed, 2 installs again, then 3;
    another product's release is refused the same way; an install without the statement file takes any
    number."""
    run = fresh_run(options, processes, work, "run")
    run.publish(run.sign(number=0))
    run.expect_installed("number 0 over an install without a statement file")
    run.carry_statement("zento", 2)
    run.publish(run.sign(number=2))
    run.expect_installed("number 2")
    check(read_text(os.path.join(run.install, STATEMENT_FILE)) == "product:zento number:2\n",
          "the statement file of number 2 installed")
    releases.write_text(os.path.join(run.install, OBSOLETE_FILE), "old")
    run.carry_statement("zento", 1)
    run.publish(run.sign(number=1))
    run.expect_refused("Bản cập nhật cũ hơn bản đang cài (1 < 2)", app_keeps_running=True)
    run.carry_statement("other", 9)
    run.publish(run.sign(product="other", number=9))
    run.expect_refused("Bản cập nhật dành cho sản phẩm khác: other", app_keeps_running=True)
    for number in (2, 3):
        run.carry_statement("zento", number)
        run.publish(run.sign(number=number))
        run.expect_installed(f"number {number} over number 2")
    check(read_text(os.path.join(run.install, STATEMENT_FILE)) == "product:zento number:3\n",
          "the statement file of number 3 installed")


def case_a_nul_in_a_name_to_delete_is_refused(options, processes, work):
    """Names a and b signed, the one name "a\\u0000b" served: the binding's digest is the same, the name is
    refused before anything is closed."""
    run = fresh_run(options, processes, work, "run")
    run.publish(run.sign(files_to_delete=("a", "b")), files_to_delete=("a\u0000b",))
    run.expect_refused(INVALID + "a name in files_to_delete holds a control character", app_keeps_running=True)


CASES = cases_of(globals())


def main():
    return main_of(CASES, "zento-signed-", ("--headless", "--app", "--ca-dir", "--keys-dir"),
                   releases.adopt_started_apps)


if __name__ == "__main__":
    sys.exit(main())
