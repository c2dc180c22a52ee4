"""A program run with a pseudo-terminal as its controlling terminal and its standard streams, its password
prompts answered as they appear; what it wrote to the terminal is kept, and whether the terminal echoes after."""

import os
import re
import select
import subprocess
import termios
import time
from dataclasses import dataclass

# A prompt: the text "Password" and anything up to a colon and a space at the end of what was written so far;
# a console under Wine draws the space as a cursor move, among other control sequences.
PROMPT = re.compile(rb"Password[^\n]*:(?: |\x1b\[[0-9;?]*[A-Za-z])*$")
READ_SIZE = 4096


@dataclass
class TerminalRun:
    code: int
    output: bytes       # everything written to the terminal, as its other side reads it
    prompts: int        # how many prompts were answered
    echo_after: bool    # whether the terminal echoes once the program has ended


def _attach_terminal():
    """In the child: a new session whose controlling terminal is its standard input."""
    os.setsid()
    import fcntl
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


INTERRUPT_KEY = b"\x03"  # Ctrl+C: the terminal sends SIGINT to the program


def run_on_terminal(command, answers, timeout=120.0, env=None, interrupt_at=None):
    """Runs command on a new pseudo-terminal; each time its output ends with a prompt, the next of answers
    (str) is typed, then the Enter key (CR); once its output holds interrupt_at (bytes) Ctrl+C is typed. Ends
    the program by its pid when it outlasts timeout seconds."""
    main, side = os.openpty()
    try:
        process = subprocess.Popen(command, stdin=side, stdout=side, stderr=side, env=env,
                                   preexec_fn=_attach_terminal, close_fds=True)
    except BaseException:
        os.close(main)
        os.close(side)
        raise
    output = b""
    pending = list(answers)
    prompts = 0
    deadline = time.monotonic() + timeout
    try:
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                process.kill()
                process.wait()
                raise TimeoutError(f"{command[0]} did not end within {timeout} s; it wrote {output!r}")
            ready, _, _ = select.select([main], [], [], min(left, 0.2))
            if ready:
                try:
                    chunk = os.read(main, READ_SIZE)
                except OSError:  # the other side is closed: the program and its children are gone
                    chunk = b""
                output += chunk
                if pending and PROMPT.search(output):
                    os.write(main, pending.pop(0).encode("utf-8") + b"\r")  # the Enter key
                    prompts += 1
                    output += b"\0"  # a mark, so that the same prompt is not answered twice
                if interrupt_at is not None and interrupt_at in output:
                    os.write(main, INTERRUPT_KEY)
                    interrupt_at = None
                if not chunk and process.poll() is not None:
                    break
            elif process.poll() is not None:
                break
        code = process.wait()
        echo_after = bool(termios.tcgetattr(side)[3] & termios.ECHO)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(main)
        os.close(side)
    return TerminalRun(code, output.replace(b"\0", b""), prompts, echo_after)
