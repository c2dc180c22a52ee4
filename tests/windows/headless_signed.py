"""The Windows headless runner built with two minisign keys, under Wine against nginx on 127.0.0.1: packages
signed by minisign in both forms (legacy by key A as base64, prehashed by key B as text) install; one byte
changed, the package is refused and nothing of it written; a signature by a third key, and a release below
the installed one or of another product, are refused before the install folder is touched.

    python3 -m tests.windows.headless_signed WINE HEADLESS_EXE APP_EXE KEYS_DIR
"""

import os
import shutil
import subprocess
import sys

from harness import releases, servers, signing, wine
from harness.releases import APP_NAME, MANIFEST_PATH, OBSOLETE_FILE, PACKAGE_PATH
from harness.wine import windows_path

RUN_LIMIT = 180
INVALID = "failed\tChữ ký bản cập nhật không hợp lệ: "


def run(wine_exe, headless, app_exe, keys_dir, work, install, processes):
    ca, root, server = servers.start_site(processes, work, time_limit=3 * RUN_LIMIT)
    package = releases.served_path(root, PACKAGE_PATH)
    releases.write_package(package, app_exe)

    def publish(signature, files_to_delete=(OBSOLETE_FILE,)):
        releases.write_text(releases.served_path(root, MANIFEST_PATH),
                            releases.manifest(server.url(PACKAGE_PATH), files_to_delete, signature=signature))

    def run_update():
        return subprocess.run([wine_exe, headless, "--manifest-url", server.url(MANIFEST_PATH), "--ca-file",
                               windows_path(os.path.join(ca, "ca.pem")), "--install-dir", windows_path(install)],
                              capture_output=True, timeout=RUN_LIMIT)

    def refusal_failures(expected_last):
        before = releases.snapshot(install)
        result = run_update()
        lines = result.stdout.decode("utf-8", errors="replace").splitlines()
        print(lines[-1:])
        failures = [] if lines[-1:] == [expected_last] else [f"not refused as {expected_last!r}: {lines[-1:]}"]
        if releases.snapshot(install) != before:
            failures.append(f"{expected_last!r}: the install folder changed")
        return failures

    failures = []
    binding = signing.signed_comment(APP_NAME, [OBSOLETE_FILE])
    for secret, legacy, encode in (("a", True, signing.as_base64), ("b", False, lambda text: text)):
        shutil.rmtree(install, ignore_errors=True)
        releases.lay_out_old_install(install)
        publish(encode(signing.sign(package, os.path.join(keys_dir, secret + ".key"), binding, legacy)))
        failures += wine.update_run_failures(run_update(), ["progress\t94.0\tGiải nén xong"])
        failures += releases.update_failures(install, app_exe)

    shutil.rmtree(install, ignore_errors=True)
    releases.lay_out_old_install(install)
    publish(signing.sign(package, os.path.join(keys_dir, "c.key"), binding))
    failures += refusal_failures(INVALID + f"key id {signing.key_id(os.path.join(keys_dir, 'c.pub'))} is not "
                                           "trusted by this updater")
    releases.write_text(os.path.join(install, releases.STATEMENT_FILE), "product:zento number:5\n")
    for product, number, text in (("zento", 4, "failed\tBản cập nhật cũ hơn bản đang cài (4 < 5)"),
                                  ("other", 9, "failed\tBản cập nhật dành cho sản phẩm khác: other")):
        publish(signing.sign(package, os.path.join(keys_dir, "a.key"),
                             signing.signed_comment(APP_NAME, [OBSOLETE_FILE], product, number)))
        failures += refusal_failures(text)
    os.remove(os.path.join(install, releases.STATEMENT_FILE))
    publish(signing.sign(package, os.path.join(keys_dir, "a.key"), signing.signed_comment(APP_NAME, [])),
            files_to_delete=())
    releases.change_one_byte(package)
    failures += refusal_failures(INVALID + "the package does not match its signature")
    return failures


def main(wine_exe, headless, app_exe, keys_dir):
    return wine.run_driver("zento-wine-signed-",
                           lambda work, install, processes: run(wine_exe, headless, app_exe, keys_dir, work,
                                                                install, processes))

if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
