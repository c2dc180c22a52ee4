"""What the Python drivers (the demo, the end-to-end, window and Windows tests, the benchmarks) share.

    processes.py  processes started by a driver and stopped by their pid; checks, waits with a limit
    servers/      the test CA, nginx and the scripted server on 127.0.0.1 (programs the C++ tests start too)
    releases.py   the stand-in application's release on the server and its old install folder
    release_pairs.py  pairs of release folders (A installed, B next) for the differential update, made once
    pair_release.py   such a B packed against A and served as a vendor does; the trees and bytes of runs
    display.py    an X display (the caller's or a private Xvfb): input, screenshots, PNG files
    palette.py    the updater window's colours and landmarks, and what its pixels show
    wine.py       what runs under Wine: Linux paths as Wine shows them, the programs it started
    cases.py      a test driver's cases by name, and the list of them that CTest registers

The drivers run as modules with the repository root on PYTHONPATH (`python3 -m tests.e2e.e2e_test`), as the
CMake test definitions and scripts/ start them.
"""

import os

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
