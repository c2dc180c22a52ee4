"""The results file's merge: a run of some figures replaces their rows in place, adds new ones after the figure
before them in the suite's order, keeps every other row and the notes still true; and the suite itself, run on
a build without its programs, keeps the rows that it could not measure.

    python3 -m bench.results_table_test CASE
"""

import os
import subprocess
import sys

from bench import results_table
from harness import REPO
from harness.cases import cases_of, main_of
from harness.processes import check
from harness.releases import read_text, write_text

HEADER = ("| Figure | Zento: median (fastest–slowest) | Compared with | Its median (fastest–slowest) | Ratio of the "
          "medians | Target | Notes |\n|---|---|---|---|---|---|---|")
INTRO = "# Benchmarks\n\nMachine: 2 cores. A full run.\n\n" + HEADER
SMALL = f"""{INTRO}
| Alpha | 1.000 s | a | 2.000 s | 0.50× | ≤ 1.00× | first |
| Beta, small | 3.000 s | b | 3.000 s | 1.00× | ≤ 1.00× | second |
| Gamma | 5 ms | c | 10 ms | 0.50× | (context) | third |

The row "Beta, small" comes from a later run of its own (`./scripts/bench --only Beta`, 9 s, load average 0.10 0.20 0.30 at the start, 0.40 0.50 0.60 at the end), the same rules.

The three Gamma rows come from a later run of their own (`./scripts/bench --only Gamma`, 889 s), by hand.

A remark that names no figure.

The rows "Alpha" and "Beta, small" were timed on a quiet machine.
"""
ORDER = ["Alpha", "Beta, small", "Delta", "Gamma", "Epsilon"]
LOAD = ("1.00 2.00 3.00", "4.00 5.00 6.00")


def merged(text, rows, texts):
    results = results_table.parse(text)
    check(results is not None, "the small table is read")
    note = results_table.later_run_note([figure for figure, _ in rows], texts, 12.4, *LOAD)
    return results_table.merge(results, rows, ORDER, note).text()


def check_text(found, expected, what):
    check(found == expected, f"{what}:\n{found}\ninstead of\n{expected}")


def case_rows_replaced_in_place_new_ones_after_their_predecessor(options, processes, work):
    found = merged(SMALL, [("Beta, small", "| Beta, small | 2.500 s | b | 3.000 s | 0.83× | ≤ 1.00× | again |"),
                           ("Delta", "| Delta | 7.000 s | d | 7.000 s | 1.00× | ≤ 1.00× | new |"),
                           ("Epsilon", "| Epsilon | 1 ms | e | 1 ms | 1.00× | (context) | newest |")],
                   ["Beta", "Delta", "Epsilon"])
    check_text(found, f"""{INTRO}
| Alpha | 1.000 s | a | 2.000 s | 0.50× | ≤ 1.00× | first |
| Beta, small | 2.500 s | b | 3.000 s | 0.83× | ≤ 1.00× | again |
| Delta | 7.000 s | d | 7.000 s | 1.00× | ≤ 1.00× | new |
| Gamma | 5 ms | c | 10 ms | 0.50× | (context) | third |
| Epsilon | 1 ms | e | 1 ms | 1.00× | (context) | newest |

The three Gamma rows come from a later run of their own (`./scripts/bench --only Gamma`, 889 s), by hand.

A remark that names no figure.

The rows "Alpha" and "Beta, small" were timed on a quiet machine.

The rows "Beta, small", "Delta" and "Epsilon" come from a later run of their own (`./scripts/bench --only Beta Delta Epsilon`, 12 s, load average 1.00 2.00 3.00 at the start, 4.00 5.00 6.00 at the end), the same rules.
""", "Beta replaced where it stood, Delta after Beta, Epsilon after Gamma; the note on Beta alone gone, the "
               "one on Alpha and Beta kept")


def case_notes_stay_while_a_row_they_speak_of_stays(options, processes, work):
    """A note goes only when every row that it speaks of (by name, else by its command's texts) is replaced;
    a new figure whose predecessors are all missing goes first."""
    table = SMALL.replace("| Alpha | 1.000 s | a | 2.000 s | 0.50× | ≤ 1.00× | first |\n", "")
    found = merged(table, [("Alpha", "| Alpha | 0.900 s | a | 2.000 s | 0.45× | ≤ 1.00× | back |"),
                           ("Gamma", "| Gamma | 4 ms | c | 10 ms | 0.40× | (context) | third again |")],
                   ["Alpha", "Gamma"])
    check_text(found, f"""{INTRO}
| Alpha | 0.900 s | a | 2.000 s | 0.45× | ≤ 1.00× | back |
| Beta, small | 3.000 s | b | 3.000 s | 1.00× | ≤ 1.00× | second |
| Gamma | 4 ms | c | 10 ms | 0.40× | (context) | third again |

The row "Beta, small" comes from a later run of its own (`./scripts/bench --only Beta`, 9 s, load average 0.10 0.20 0.30 at the start, 0.40 0.50 0.60 at the end), the same rules.

A remark that names no figure.

The rows "Alpha" and "Beta, small" were timed on a quiet machine.

The rows "Alpha" and "Gamma" come from a later run of their own (`./scripts/bench --only Alpha Gamma`, 12 s, load average 1.00 2.00 3.00 at the start, 4.00 5.00 6.00 at the end), the same rules.
""", "Alpha first, Gamma replaced; the Gamma note gone, the Beta note and the remark kept")
    check(results_table.parse("# Benchmarks\n\nno table yet\n") is None, "a file without the table reads as none")


def run_suite(work, results, *only):
    build = os.path.join(work, "build")
    os.makedirs(os.path.join(build, "bin"), exist_ok=True)
    environment = dict(os.environ, PYTHONPATH=REPO, PYTHONDONTWRITEBYTECODE="1")
    return subprocess.run([sys.executable, "-m", "bench.suite", build, results, "--only", *only], env=environment,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)


def case_suite_keeps_the_rows_it_cannot_measure(options, processes, work):
    """The suite on a build without its programs: the table that it finds stays byte for byte; without a
    table, the figure's row says why it was not measured."""
    results = os.path.join(work, "results.md")
    table = SMALL.replace("| Alpha |", "| Download 200 MiB from nginx over TLS |")
    write_text(results, table)
    run = run_suite(work, results, "Download 200 MiB from nginx")
    check(run.returncode == 0, f"the suite ran: {run.stdout[-2000:]} {run.stderr[-2000:]}")
    check_text(read_text(results), table, "the table after a run that measured nothing")
    check("bench: Download 200 MiB from nginx over TLS was not measured; its row stays as it was" in run.stdout,
          f"the suite says which row it kept: {run.stdout[-2000:]}")

    os.remove(results)
    run = run_suite(work, results, "Download 200 MiB from nginx")
    check(run.returncode == 0, f"the suite ran without a table: {run.stderr[-2000:]}")
    written = read_text(results)
    row = (f"| Download 200 MiB from nginx over TLS | — |  | — | n/a |  | not measured: download_bench is not built in "
           f"{os.path.join(work, 'build')} |")
    check(written.splitlines()[-1] == row and "(`./scripts/bench --only 'Download 200 MiB from nginx'`" in written,
          f"a new table of this run's row: {written}")


CASES = cases_of(globals())


def main():
    return main_of(CASES, "zento-bench-results-", ())


if __name__ == "__main__":
    sys.exit(main())
