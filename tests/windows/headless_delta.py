"""The updates by the release index of tests.e2e.delta_test with the Windows build under Wine: the headless
runner with two test keys and zento-release.exe pack, against nginx on 127.0.0.1.

    python3 -m tests.windows.headless_delta CASE --wine WINE --headless EXE --unkeyed EXE --release EXE
        --app EXE --ca-dir DIR --keys-dir DIR
"""

import sys

from harness import wine
from harness.cases import main_of
from tests.e2e.delta_test import CASES, adopt_apps


def main():
    return main_of(CASES, "zento-wine-delta-",
                   ("--wine", "--headless", "--unkeyed", "--release", "--app", "--ca-dir", "--keys-dir"),
                   adopt_apps(wine.pids_running))


if __name__ == "__main__":
    sys.exit(main())
