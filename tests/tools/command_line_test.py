"""zento-release's commands and zento-headless as command-line programs: --help and -h print the command's
usage and options on the standard output and exit 0, --version and -V one line with the version and the
source's commit, and a mistake exits 2 with the usage on the standard error, naming no value it was given.

    python3 -m tests.tools.command_line_test CASE --release EXE --headless EXE --source DIR [--wine WINE]

--source is the source folder the programs were built from: its git commit is the one they must name. With
--wine the programs are Windows executables run under it.
"""

import argparse
import os
import subprocess
import sys

from harness import source
from harness.cases import cases_of, listed, run_case
from harness.processes import check

RUN_LIMIT = 60
VERSION = "1.0.0"
SECRET = "hunter2"

KEYGEN_SYNOPSIS = "zento-release keygen --out DIR [--unencrypted] [--password-file FILE | --password-env NAME]\n"
PACK_SYNOPSIS = (
    "zento-release pack --new DIR --url URL [--exe NAME] [--previous DIR | --previous-package ZIP]\n"
    "                          [--previous-manifest FILE] [--previous-key PUB]... [--key SECRET]\n"
    "                          [--product ID] [--number N] [--method zstd|deflate|store]\n"
    "                          [--password-file FILE | --password-env NAME] --out DIR [--quiet]\n")
VERIFY_SYNOPSIS = (
    "zento-release verify --manifest FILE --package FILE [--key PUB] [--index FILE]\n"
    "                            [--previous DIR | --previous-package ZIP] [--quiet]\n")
HEADLESS_SYNOPSIS = "zento-headless --manifest-url URL [--ca-file PEM]... [--install-dir DIR]\n"

KEYGEN_ABOUT = (
    "Makes a new key pair, DIR/release.key (encrypted with a password unless --unencrypted) and\n"
    "DIR/release.pub, and prints the public key line and the ZENTO_PACKAGE_KEYS setting. Without\n"
    "--password-file or --password-env the password is asked at the terminal, twice.\n")
KEYGEN_OPTIONS = (
    "  --out DIR             the folder of the two key files\n"
    "  --unencrypted         the secret key stored without a password (for tests)\n"
    "  --password-file FILE  the password: the first line of FILE\n"
    "  --password-env NAME   the password: the environment variable NAME\n"
    "  -h, --help            this help\n"
    "  -V, --version         the program's version\n")
PACK_ABOUT = (
    "Writes a release folder as a package and its manifest, signed with --key, and reads both back as the\n"
    "updater will.\n")
PACK_OPTIONS = (
    "  --new DIR                    the release folder, as users should have it\n"
    "  --url URL                    where the package will be downloaded from; its last segment names it\n"
    "  --exe NAME                   the file an update starts (Zento.exe unless given)\n"
    "  --previous DIR               the release before, as a folder: its files this one lacks are deleted\n"
    "  --previous-package ZIP       the release before, as its package\n"
    "  --previous-manifest FILE     its signed manifest: its deletions are carried forward\n"
    "  --previous-key PUB           a public key besides --key's that may have signed --previous-manifest\n"
    "  --key SECRET                 the secret key that signs the package and its instructions\n"
    "  --product ID                 the product the release is for (zento unless given)\n"
    "  --number N                   the release's number (one more than --previous-manifest's unless given, else 1)\n"
    "  --method zstd|deflate|store  how the entries are compressed (zstd unless given)\n"
    "  --password-file FILE         the password: the first line of FILE\n"
    "  --password-env NAME          the password: the environment variable NAME\n"
    "  --out DIR                    where the package, its index and manifest.json are written\n"
    "  --quiet                      no progress line, even on a terminal\n"
    "  -h, --help                   this help\n"
    "  -V, --version                the program's version\n")
VERIFY_ABOUT = (
    "Checks offline what an update with this manifest and package would do, as the updater checks it, and\n"
    "prints what it would delete, write and start.\n")
VERIFY_OPTIONS = (
    "  --manifest FILE         the manifest, as the server answers it\n"
    "  --package FILE          the package it names\n"
    "  --key PUB               the public key (a minisign.pub) that signed them\n"
    "  --index FILE            the release's index (the file index_link names beside the package unless given)\n"
    "  --previous DIR          the release before, as a folder: the index's patches are applied to its files\n"
    "  --previous-package ZIP  the release before, as its package\n"
    "  --quiet                 no progress line, even on a terminal\n"
    "  -h, --help              this help\n"
    "  -V, --version           the program's version\n")
HEADLESS_ABOUT = (
    "Runs one update without a window. Prints each status as a line, progress<TAB>{percent}<TAB>{text},\n"
    "then finished or failed<TAB>{text}; exits 0 when it finished, 1 when it failed.\n")
HEADLESS_OPTIONS = (
    "  --manifest-url URL  where the manifest is asked for\n"
    "  --ca-file PEM       roots trusted besides the built-in ones; may be given again\n"
    "  --install-dir DIR   the install folder (else the runner's own folder)\n"
    "  -h, --help          this help\n"
    "  -V, --version       the program's version\n")

WHOLE_SYNOPSIS = ("usage: " + KEYGEN_SYNOPSIS + "       " + PACK_SYNOPSIS + "       " + VERIFY_SYNOPSIS
                  + "       zento-release --help | --version\n")
WHOLE_HELP = (
    WHOLE_SYNOPSIS
    + "\nzento-release keygen: Makes a new key pair, DIR/release.key (encrypted with a password unless\n"
      "--unencrypted) and DIR/release.pub, and prints the public key line and the ZENTO_PACKAGE_KEYS\n"
      "setting. Without --password-file or --password-env the password is asked at the terminal, twice.\n\n"
    + KEYGEN_OPTIONS
    + "\nzento-release pack: Writes a release folder as a package and its manifest, signed with --key, and\n"
      "reads both back as the updater will.\n\n"
    + PACK_OPTIONS
    + "\nzento-release verify: Checks offline what an update with this manifest and package would do, as the\n"
      "updater checks it, and prints what it would delete, write and start.\n\n"
    + VERIFY_OPTIONS)


def command_help(synopsis, about, options):
    return "usage: " + synopsis + "\n" + about + "\n" + options


# (program, the arguments before --help, the help it prints)
HELPS = [
    ("release", [], WHOLE_HELP),
    ("release", ["keygen"], command_help(KEYGEN_SYNOPSIS, KEYGEN_ABOUT, KEYGEN_OPTIONS)),
    ("release", ["pack"], command_help(PACK_SYNOPSIS, PACK_ABOUT, PACK_OPTIONS)),
    ("release", ["verify"], command_help(VERIFY_SYNOPSIS, VERIFY_ABOUT, VERIFY_OPTIONS)),
    ("headless", [], command_help(HEADLESS_SYNOPSIS, HEADLESS_ABOUT, HEADLESS_OPTIONS)),
]

GIVE_A_COMMAND = "give a command: keygen, pack or verify"
REFUSED_PASSWORD = ("unknown option --password: a password is never taken from the command line; give "
                    "--password-file FILE or --password-env NAME, or type it at the terminal")
PACK_REQUIRED = ["--new", "new", "--url", "https://h.test/z.zip", "--out", "out"]

# (program, arguments, the first line on the standard error, the usage after it)
MISTAKES = [
    ("release", [], "zento-release: " + GIVE_A_COMMAND, WHOLE_SYNOPSIS),
    ("release", ["unpack"], "zento-release: unknown command unpack; " + GIVE_A_COMMAND, WHOLE_SYNOPSIS),
    ("release", [f"--pass={SECRET}"], "zento-release: unknown option --pass; " + GIVE_A_COMMAND, WHOLE_SYNOPSIS),
    ("release", ["keygen"], "zento-release keygen: --out DIR is required", "usage: " + KEYGEN_SYNOPSIS),
    ("release", ["keygen", "--out", "k", "--unencrypted", "--password-env", "X"],
     "zento-release keygen: --unencrypted and --password-env exclude each other", "usage: " + KEYGEN_SYNOPSIS),
    ("release", ["keygen", "--out", "k", f"--password={SECRET}"], "zento-release keygen: " + REFUSED_PASSWORD,
     "usage: " + KEYGEN_SYNOPSIS),
    ("release", ["pack", "--new"], "zento-release pack: missing value for --new", "usage: " + PACK_SYNOPSIS),
    ("release", ["pack", *PACK_REQUIRED, f"--pass={SECRET}"], "zento-release pack: unknown option --pass",
     "usage: " + PACK_SYNOPSIS),
    ("release", ["pack", *PACK_REQUIRED, "--password", SECRET], "zento-release pack: " + REFUSED_PASSWORD,
     "usage: " + PACK_SYNOPSIS),
    ("release", ["pack", *PACK_REQUIRED, "--method", "lzma"],
     "zento-release pack: --method takes zstd, deflate or store", "usage: " + PACK_SYNOPSIS),
    ("release", ["pack", *PACK_REQUIRED, "--previous", "a", "--previous-package", "b"],
     "zento-release pack: --previous and --previous-package exclude each other", "usage: " + PACK_SYNOPSIS),
    ("release", ["pack", *PACK_REQUIRED, SECRET], "zento-release pack: argument 7 is not an option",
     "usage: " + PACK_SYNOPSIS),
    ("release", ["verify", "--manifest", "m"], "zento-release verify: --package FILE is required",
     "usage: " + VERIFY_SYNOPSIS),
    ("release", ["verify", "--manifest", "m", "--package", "p", f"--keyfile={SECRET}x"],
     "zento-release verify: unknown option --keyfile", "usage: " + VERIFY_SYNOPSIS),
    ("headless", [], "zento-headless: --manifest-url URL is required", "usage: " + HEADLESS_SYNOPSIS),
    ("headless", ["--manifest-url", "https://127.0.0.1:9/", f"-p{SECRET}"], "zento-headless: unknown option -p",
     "usage: " + HEADLESS_SYNOPSIS),
]


def run(options, program, arguments):
    """(exit code, standard output, standard error) of the program; line ends as LF (on Windows the C
    runtime writes a text stream's line ends as CR LF)."""
    exe = options.release if program == "release" else options.headless
    command = ([options.wine] if options.wine else []) + [exe, *arguments]
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_LIMIT,
                            env=dict(os.environ, WINEDEBUG="-all"))
    return (result.returncode, result.stdout.decode("utf-8").replace("\r\n", "\n"),
            result.stderr.decode("utf-8").replace("\r\n", "\n"))


def case_help(options, _processes, _work):
    """--help and -h, alone and after other arguments (a mistake among them), print the help and nothing
    else."""
    for program, before, expected in HELPS:
        for arguments in (before + ["--help"], before + ["-h"], before + ["--url", "-h", f"--pass={SECRET}"]):
            code, out, err = run(options, program, arguments)
            check(code == 0, f"{program} {arguments}: exit {code}: {err!r}")
            check(out == expected, f"{program} {arguments} prints:\n{out}\nnot:\n{expected}")
            check(err == "", f"{program} {arguments}: {err!r} on the standard error")


def case_version(options, _processes, _work):
    """--version and -V, alone or after a command and other arguments, print the program's version line."""
    commit = source.commit_of(options.source)
    for program, name in (("release", "zento-release"), ("headless", "zento-headless")):
        expected = f"{name} {VERSION} ({commit})\n"
        commands = [[]] if program == "headless" else [[], ["keygen"], ["pack"], ["verify"]]
        for command in commands:
            for arguments in (command + ["--version"], command + ["-V"], command + ["--out", "x", "-V"]):
                code, out, err = run(options, program, arguments)
                check(code == 0 and err == "", f"{program} {arguments}: exit {code}: {err!r}")
                check(out == expected, f"{program} {arguments} prints {out!r}, not {expected!r}")


def case_mistakes(options, _processes, _work):
    """Each mistake exits 2 with its line and the usage on the standard error, nothing on the standard output,
    and shows no value that could be a secret."""
    for program, arguments, first_line, usage in MISTAKES:
        code, out, err = run(options, program, arguments)
        expected = first_line + "\n" + usage
        check(code == 2, f"{program} {arguments}: exit {code}, not 2")
        check(err == expected, f"{program} {arguments} prints:\n{err}\nnot:\n{expected}")
        check(out == "", f"{program} {arguments}: {out!r} on the standard output")
        check(SECRET not in out + err, f"{program} {arguments} shows the secret")


CASES = cases_of(globals())


def main():
    if listed(CASES):
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=CASES)
    for option in ("--release", "--headless", "--source"):
        parser.add_argument(option, required=True)
    parser.add_argument("--wine")
    options = parser.parse_args()
    return run_case("zento-cli-", lambda processes, work: CASES[options.case](options, processes, work))


if __name__ == "__main__":
    sys.exit(main())
