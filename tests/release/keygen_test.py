"""`zento-release keygen` end to end through the real executable: its keys sign with minisign and verify with
it, in both forms; where the password comes from; what it refuses; the password never shown."""

import base64
import os
import select
import signal
import stat
import subprocess
import sys
import time

from harness.cases import cases_of, main_of
from harness.processes import check
from harness.terminal import PROMPT, run_on_terminal

MINISIGN = "minisign"
PASSWORD = "mật khẩu dài 42"
LIMIT = 120  # seconds for one run, which derives a key with scrypt at most once or twice
NO_PASSWORD_SOURCE = "there is no terminal to read from"


def keygen(options, *arguments, env=None):
    return subprocess.run([options.tool, "keygen", *arguments], capture_output=True, text=True, timeout=LIMIT,
                          stdin=subprocess.DEVNULL, env=env, start_new_session=True)


def key_files(directory):
    return os.path.join(directory, "release.key"), os.path.join(directory, "release.pub")


def kdf_of(secret):
    """The key derivation a secret key file names: b"Sc" (scrypt) or two zero bytes."""
    with open(secret, encoding="ascii") as text:
        return base64.b64decode(text.read().splitlines()[1])[2:4]


def check_signs_with_minisign(work, directory, password=None):
    """minisign -S signs with the secret key (its password typed at minisign's prompt), and minisign -V
    verifies the signature with the public key; a changed file does not verify."""
    secret, public = key_files(directory)
    message = os.path.join(work, "package.zip")
    with open(message, "wb") as out:
        out.write(b"the package\n")
    command = [MINISIGN, "-S", "-s", secret, "-m", message, "-t", "zento: test"]
    if password is None:
        signing = subprocess.run(command, capture_output=True, stdin=subprocess.DEVNULL, timeout=LIMIT)
        check(signing.returncode == 0, f"minisign -S failed with the unencrypted key: {signing.stderr!r}")
    else:
        run = run_on_terminal(command, [password], timeout=LIMIT)
        check(run.code == 0 and run.prompts == 1, f"minisign -S failed with the key's password: {run.output!r}")
    verify = [MINISIGN, "-V", "-q", "-p", public, "-m", message]
    check(subprocess.run(verify, stdin=subprocess.DEVNULL, timeout=LIMIT).returncode == 0,
          "minisign -V does not verify the signature with the public key")
    with open(message, "ab") as out:
        out.write(b"x")
    check(subprocess.run(verify, stdin=subprocess.DEVNULL, capture_output=True, timeout=LIMIT).returncode == 1,
          "minisign -V verifies a changed file")


def check_printed_key(output, directory):
    """What keygen prints: the public key's line, and the build setting with it."""
    with open(key_files(directory)[1], encoding="ascii") as text:
        line = text.read().splitlines()[1]
    lines = output.splitlines()
    check(line in lines, f"the public key line {line} is not printed: {output!r}")
    check(f"-DZENTO_PACKAGE_KEYS={line}" in lines, f"the build setting is not printed: {output!r}")


def case_unencrypted_key_pair_works_with_minisign(options, _processes, work):
    directory = os.path.join(work, "keys")
    made = keygen(options, "--out", directory, "--unencrypted")
    check(made.returncode == 0, f"keygen failed: {made.stderr}")
    secret, _public = key_files(directory)
    check(stat.S_IMODE(os.stat(secret).st_mode) == 0o600,
          f"the secret key's mode is {stat.S_IMODE(os.stat(secret).st_mode):o}, not 600")
    check(kdf_of(secret) == b"\0\0", "the unencrypted key names a key derivation")
    check_printed_key(made.stdout, directory)
    check_signs_with_minisign(work, directory)


def case_encrypted_key_from_the_terminal_works_with_minisign(options, _processes, work):
    directory = os.path.join(work, "keys")
    run = run_on_terminal([options.tool, "keygen", "--out", directory], [PASSWORD, PASSWORD], timeout=LIMIT)
    check(run.code == 0, f"keygen on a terminal failed: {run.output!r}")
    check(run.prompts == 2, f"keygen asked {run.prompts} times, not twice")
    check(PASSWORD.encode("utf-8") not in run.output, f"the password shows on the terminal: {run.output!r}")
    check(run.echo_after, "the terminal does not echo after keygen")
    check(kdf_of(key_files(directory)[0]) == b"Sc", "the key is not encrypted with scrypt")
    check_printed_key(run.output.decode("utf-8"), directory)
    check_signs_with_minisign(work, directory, PASSWORD)


def case_password_from_a_file_or_the_environment(options, _processes, work):
    password_file = os.path.join(work, "password.txt")
    with open(password_file, "w", encoding="utf-8", newline="") as out:
        out.write(PASSWORD + "\r\nthe second line is not part of it\n")
    env = dict(os.environ, RELEASE_PASSWORD=PASSWORD)
    for name, arguments in (("file", ["--password-file", password_file]),
                            ("environment", ["--password-env", "RELEASE_PASSWORD"])):
        directory = os.path.join(work, name)
        made = keygen(options, "--out", directory, *arguments, env=env)
        check(made.returncode == 0, f"keygen with the password from the {name} failed: {made.stderr}")
        check(PASSWORD not in made.stdout + made.stderr, f"the password is printed: {made.stdout!r}")
        check_signs_with_minisign(work, directory, PASSWORD)


def case_the_two_passwords_typed_must_match(options, _processes, work):
    directory = os.path.join(work, "keys")
    run = run_on_terminal([options.tool, "keygen", "--out", directory], [PASSWORD, PASSWORD + "!"],
                          timeout=LIMIT)
    check(run.code == 1 and b"the two passwords differ" in run.output, f"keygen took two passwords: {run.output!r}")
    check(not os.path.exists(directory) or not os.listdir(directory), "keygen wrote files after a mismatch")
    check(run.echo_after, "the terminal does not echo after keygen")


def case_an_interrupted_prompt_puts_echo_back(options, _processes, work):
    """Ctrl+C ends keygen by its signal, Ctrl+D ends the input before a line: the terminal echoes again either
    way, and no key is written."""
    directory = os.path.join(work, "keys")
    for keys, ending, text in (("\x03", -signal.SIGINT, b""),
                               ("\x04", 1, b"the terminal input ended before the line did")):
        run = run_on_terminal([options.tool, "keygen", "--out", directory], [keys], timeout=LIMIT)
        check(run.code == ending and text in run.output, f"keygen after {keys!r}: exit {run.code}: {run.output!r}")
        check(run.echo_after, f"the terminal does not echo after {keys!r}")
        check(not os.path.exists(directory) or not os.listdir(directory), f"keygen wrote files after {keys!r}")


def case_refusals_write_nothing_and_show_no_password(options, _processes, work):
    directory = os.path.join(work, "keys")
    cases = [
        (["--out", directory, "--password", PASSWORD], 2, "a password is never taken from the command line"),
        (["--out", directory, f"--password={PASSWORD}"], 2, "a password is never taken from the command line"),
        (["--out", directory, f"--secret={PASSWORD}"], 2, "unknown option --secret"),
        (["--out", directory, "--unencrypted", "--password-env", "X"], 2,
         "--unencrypted and --password-env exclude each other"),
        (["--out", directory, f"--unencrypted={PASSWORD}"], 2, "--unencrypted takes no value"),
        (["--out", directory, f"-p{PASSWORD}"], 2, "unknown option -p\n"),
        (["--unencrypted"], 2, "--out DIR is required"),
        (["--out", directory, "--password-env", "ZENTO_TEST_NO_SUCH_VARIABLE"], 1,
         "the environment variable ZENTO_TEST_NO_SUCH_VARIABLE is not set"),
        # No terminal (a new session, standard input not one either) and no other source: it fails at once.
        (["--out", directory], 1, NO_PASSWORD_SOURCE),
    ]
    for arguments, code, text in cases:
        made = keygen(options, *arguments)
        check(made.returncode == code and text in made.stderr,
              f"keygen {arguments[2:]}: exit {made.returncode}, not {code} with {text!r}: {made.stderr!r}")
        check(PASSWORD not in made.stdout + made.stderr, f"keygen {arguments[2:]} prints the password")
        check(not os.path.exists(directory) or not os.listdir(directory), f"keygen {arguments[2:]} wrote files")


def case_existing_key_files_are_never_overwritten(options, _processes, work):
    directory = os.path.join(work, "keys")
    check(keygen(options, "--out", directory, "--unencrypted").returncode == 0, "the first keygen failed")
    secret, public = key_files(directory)
    before = {path: open(path, "rb").read() for path in (secret, public)}
    again = keygen(options, "--out", directory, "--unencrypted")
    check(again.returncode == 1 and f"{secret} exists" in again.stderr, f"a second keygen: {again.stderr!r}")
    check(all(open(path, "rb").read() == data for path, data in before.items()), "a key file changed")
    # The public key alone is in the way: no secret key is made beside it either.
    os.remove(secret)
    alone = keygen(options, "--out", directory, "--unencrypted")
    check(alone.returncode == 1 and f"{public} exists" in alone.stderr, f"keygen beside a public key: {alone.stderr!r}")
    check(not os.path.exists(secret), "a secret key was made beside another key's public key")


NOBODY = 65534  # the user the waiting keygen runs as, so that /proc shows whether it is dumpable


def proc_owner(pid):
    """The owner of /proc/<pid>/status: the process's user while it is dumpable, root once it is not."""
    return os.stat(f"/proc/{pid}/status").st_uid


def core_limit(pid):
    """The soft and hard core file size limits of /proc/<pid>/limits."""
    with open(f"/proc/{pid}/limits", encoding="ascii") as limits:
        line = next(line for line in limits if line.startswith("Max core file size"))
    return line.split()[4:6]


def as_nobody():
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def case_while_it_waits_for_its_password_no_dump_can_be_made(options, _processes, work):
    """keygen, waiting at the terminal for its password, is not dumpable and may write no core file; a process
    of the same user that does not forbid them shows the other way, so the check can fail."""
    if os.getuid() != 0:
        print("skipped: /proc shows dumpability by owner only to a test that can run keygen as another user")
        return
    os.chmod(work, 0o777)
    directory = os.path.join(work, "keys")
    main, side = os.openpty()
    control = subprocess.Popen(["sleep", "60"], preexec_fn=as_nobody)

    def attach_as_nobody():
        os.setsid()
        import fcntl
        import termios
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        as_nobody()

    waiting = subprocess.Popen([options.tool, "keygen", "--out", directory], stdin=side, stdout=side,
                               stderr=side, preexec_fn=attach_as_nobody, close_fds=True)
    os.close(side)
    try:
        output = b""
        deadline = time.monotonic() + LIMIT
        while PROMPT.search(output) is None:
            check(time.monotonic() < deadline and waiting.poll() is None, f"keygen asked for no password: {output!r}")
            ready, _, _ = select.select([main], [], [], 0.2)
            if ready:
                output += os.read(main, 4096)
        check(proc_owner(control.pid) == NOBODY, f"/proc/{control.pid}/status of a dumpable process is not its user's")
        check(core_limit(control.pid) != ["0", "0"], "the control process has no core file either")
        check(proc_owner(waiting.pid) == 0, f"keygen is dumpable while it waits (owner {proc_owner(waiting.pid)})")
        check(core_limit(waiting.pid) == ["0", "0"], f"keygen's core file size: {core_limit(waiting.pid)}")
    finally:
        for process in (waiting, control):
            process.kill()
            process.wait()
        os.close(main)


def case_the_public_key_is_readable_by_all_whatever_the_umask(options, _processes, work):
    """Under umask 000 the public key is 0644 and the secret key 0600."""
    directory = os.path.join(work, "keys")
    made = subprocess.run([options.tool, "keygen", "--out", directory, "--unencrypted"], capture_output=True,
                          text=True, timeout=LIMIT, stdin=subprocess.DEVNULL, preexec_fn=lambda: os.umask(0))
    check(made.returncode == 0, f"keygen failed: {made.stderr!r}")
    secret, public = key_files(directory)
    modes = (stat.S_IMODE(os.stat(public).st_mode), stat.S_IMODE(os.stat(secret).st_mode))
    check(modes == (0o644, 0o600), f"the key files' modes are {modes[0]:o} and {modes[1]:o}")


CASES = cases_of(globals())


def main():
    return main_of(CASES, "zento-keygen-", ["--tool"])


if __name__ == "__main__":
    sys.exit(main())
