"""cmake/source_commit.cmake, the script that writes a build's version header, run by CMake over real git
checkouts: the commit of a checkout's top folder, "no git commit" for a folder that is none (or lies inside
one), a commit given instead, and no rewrite while the text stays the same.

    python3 -m tests.tools.version_header_test CASE --source DIR
"""

import os
import subprocess
import sys

from harness.cases import cases_of, main_of
from harness.processes import check

GIT_ENVIRONMENT = {"GIT_AUTHOR_NAME": "Test", "GIT_AUTHOR_EMAIL": "test@example.invalid",
                   "GIT_COMMITTER_NAME": "Test", "GIT_COMMITTER_EMAIL": "test@example.invalid",
                   "GIT_AUTHOR_DATE": "2024-01-01T00:00:00Z", "GIT_COMMITTER_DATE": "2024-01-01T00:00:00Z"}


def header(options, source, output, given=""):
    """The script's result: (exit code, its output text, the header's text or None)."""
    result = subprocess.run(["cmake", f"-DSOURCE_DIR={source}", "-DVERSION=2.1", "-DGIT=git", f"-DGIVEN={given}",
                             f"-DOUTPUT={output}", "-P", os.path.join(options.source, "cmake", "source_commit.cmake")],
                            capture_output=True, text=True, timeout=60)
    text = open(output, encoding="utf-8").read() if os.path.exists(output) else None
    return result.returncode, result.stdout + result.stderr, text


def expected_header(commit):
    return ("// Written by cmake/source_commit.cmake at every build.\n"
            "#define ZENTO_VERSION \"2.1\"\n"
            "#define ZENTO_VERSION_NUMBERS 2,1,0,0\n"
            f"#define ZENTO_SOURCE_COMMIT \"{commit}\"\n"
            f"#define ZENTO_PRODUCT_VERSION \"2.1 ({commit})\"\n")


def git(checkout, *arguments):
    return subprocess.run(["git", "-C", checkout, *arguments], capture_output=True, text=True, check=True,
                          env={**os.environ, **GIT_ENVIRONMENT}).stdout.strip()


def make_checkout(folder):
    """A git checkout with one commit; its full hash."""
    os.makedirs(os.path.join(folder, "inner"))
    subprocess.run(["git", "init", "-q", folder], check=True)
    with open(os.path.join(folder, "inner", "file.txt"), "w", encoding="utf-8") as out:
        out.write("one\n")
    git(folder, "add", ".")
    git(folder, "commit", "-q", "-m", "one")
    return git(folder, "rev-parse", "HEAD")


def case_commit_or_none(options, _processes, work):
    checkout = os.path.join(work, "checkout")
    full = make_checkout(checkout)
    plain = os.path.join(work, "plain")
    os.makedirs(plain)
    cases = [
        ("the top of a checkout", checkout, "", expected_header(full[:7])),
        ("a folder inside a checkout", os.path.join(checkout, "inner"), "", expected_header("no git commit")),
        ("no checkout", plain, "", expected_header("no git commit")),
        ("a commit given", plain, "0123456789abcdef", expected_header("0123456")),
    ]
    for what, source, given, expected in cases:
        output = os.path.join(work, what.replace(" ", "-") + ".h")
        code, said, text = header(options, source, output, given)
        check(code == 0 and text == expected, f"{what}: exit {code} ({said}): {text!r}, not {expected!r}")
    for given in ("012345", "0123456789ABCDEF", "c6d6334 x", "0" * 41):
        code, said, text = header(options, plain, os.path.join(work, "refused.h"), given)
        check(code != 0 and "ZENTO_SOURCE_COMMIT" in said and text is None,
              f"the commit {given!r} was taken: exit {code} ({said})")


def case_rewritten_only_when_it_changes(options, _processes, work):
    """The same commit leaves the header as it was (its time too), so that nothing is compiled again; a new
    commit rewrites it."""
    checkout = os.path.join(work, "checkout")
    make_checkout(checkout)
    output = os.path.join(work, "zento_version.h")
    header(options, checkout, output)
    os.utime(output, (1_000_000_000, 1_000_000_000))
    _, _, before = header(options, checkout, output)
    check(os.stat(output).st_mtime == 1_000_000_000, "the header was written again for the same commit")
    git(checkout, "commit", "-q", "--allow-empty", "-m", "two")
    _, _, after = header(options, checkout, output)
    check(after != before and after == expected_header(git(checkout, "rev-parse", "HEAD")[:7]),
          f"a new commit: {after!r}")


CASES = cases_of(globals())


def main():
    return main_of(CASES, "zento-version-header-", ["--source"])


if __name__ == "__main__":
    sys.exit(main())
