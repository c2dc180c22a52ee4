"""The cases of a driver: the functions named case_<name> in its module, run by name and listed for CTest.

`python3 -m MODULE --list` prints one line a case: its name, then the shared resources (a fixed port, say)
that it holds alone while it runs. The build reads the list when it is configured and registers one test a
line, its resources as locks, so that a case written in its module is a test without a word elsewhere.
"""

import argparse
import os
import sys
import tempfile

from harness.processes import Failure, Processes, end_on_signals

PREFIX = "case_"
LIST_OPTION = "--list"
# The exit code of a case that could not run here, which CTest counts as skipped (SKIP_RETURN_CODE).
SKIPPED = 77


class Skipped(Exception):
    """Raised by a case that cannot run on this machine, with the reason."""


def require_display():
    """Raises Skipped where no X display is given (DISPLAY unset), for a case that shows a window."""
    if not os.environ.get("DISPLAY"):
        raise Skipped("no DISPLAY")


def without_display():
    """Says so and answers True where no X display is given: a driver that shows a window then exits SKIPPED."""
    try:
        require_display()
    except Skipped as reason:
        print("skipped:", reason)
        return True
    return False


def holding(*resources):
    """Marks a case that holds these shared resources alone while it runs (none when not named), whatever
    the module's cases hold by default."""

    def mark(function):
        function.holds = resources
        return function

    return mark


def cases_of(namespace, holds=()):
    """{name: function} of the functions named case_<name> in namespace (a module's globals()); a case not
    marked with holding() holds the resources of holds."""
    cases = {name.removeprefix(PREFIX): value for name, value in namespace.items()
             if name.startswith(PREFIX) and callable(value)}
    for function in cases.values():
        if not hasattr(function, "holds"):
            function.holds = holds
    return cases


def listed(cases, arguments=None):
    """When the arguments (the command line's by default) are --list alone: prints the list, answers True."""
    arguments = sys.argv[1:] if arguments is None else arguments
    if arguments != [LIST_OPTION]:
        return False
    for name, function in cases.items():
        print(" ".join([name, *function.holds]))
    return True


def run_case(prefix, body, before_stop=None):
    """Runs body(processes, work) in a new temporary folder named with prefix, removed at the end; then
    before_stop(processes, work) when given (to adopt what the case left running), and every process of
    processes is stopped, also on a signal. Prints "ok", the failure or why it was skipped; the exit code
    (SKIPPED for a case that raised Skipped)."""
    end_on_signals()
    processes = Processes()
    try:
        with tempfile.TemporaryDirectory(prefix=prefix) as work:
            try:
                body(processes, work)
            finally:
                if before_stop:
                    before_stop(processes, work)
                processes.stop_all()
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1
    except Skipped as reason:
        print("skipped:", reason)
        return SKIPPED
    print("ok")
    return 0


def main_of(cases, prefix, required_options, before_stop=None, arguments=None):
    """The main of a driver: --list, or CASE with the options named (each required, with a value), run through
    run_case; the exit code. A case takes (options, processes, work), or the tuple that arguments(name, options,
    processes, work) makes of them."""
    if listed(cases):
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=cases)
    for option in required_options:
        parser.add_argument(option, required=True)
    options = parser.parse_args()
    arguments = arguments or (lambda _name, *given: given)
    return run_case(prefix, lambda processes, work: cases[options.case](*arguments(options.case, options, processes,
                                                                                  work)), before_stop)
