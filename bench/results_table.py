"""bench/results.md as the suite reads it back: the text above the table (title and the run's paragraph), the
table's rows by figure, and the notes below it. A run of some figures (--only) merges into it: its rows replace
theirs in place, a figure new to the table goes in after the one before it in the suite's order, every other
row stays as it was, and a note says where the new rows come from.
"""

import re
import shlex

TABLE_HEADER = ("| Figure | Zento: median (fastest–slowest) | Compared with | Its median (fastest–slowest) | Ratio of "
                "the medians | Target | Notes |")
TABLE_RULE = "|---|---|---|---|---|---|---|"
# How a note names the command of its run, and the figures it speaks of.
COMMAND = re.compile(r"`\./scripts/bench --only ([^`]*)`")
QUOTED = re.compile(r'"([^"]+)"')


class Results:
    """The file in three parts: the lines above the table, the table's rows as (figure, line) in their order,
    and the paragraphs below it."""

    def __init__(self, intro, rows, notes):
        self.intro = list(intro)
        self.rows = list(rows)
        self.notes = list(notes)

    def text(self):
        table = "\n".join([TABLE_HEADER, TABLE_RULE] + [line for _, line in self.rows])
        return "\n\n".join(["\n".join(self.intro).rstrip("\n"), table] + self.notes) + "\n"


def row_figure(line):
    """The figure that a table line is about: its first cell."""
    return line.strip().strip("|").split("|", 1)[0].strip()


def parse(text):
    """The Results of a file's text; None when it holds no table of figures."""
    lines = text.splitlines()
    try:
        start = lines.index(TABLE_HEADER)
    except ValueError:
        return None
    end = start + 2
    while end < len(lines) and lines[end].startswith("|"):
        end += 1
    below = "\n".join(lines[end:]).strip("\n")
    notes = [paragraph.strip("\n") for paragraph in re.split(r"\n\s*\n", below) if paragraph.strip()]
    return Results(lines[:start], [(row_figure(line), line) for line in lines[start + 2:end]], notes)


def selected(figure, texts):
    """Whether --only with texts runs figure: one of the texts is part of its name."""
    return any(text in figure for text in texts)


def note_figures(note, figures):
    """The figures of the table that a note speaks of: those it names in double quotes, else those that its
    command's --only texts select; none for a note that names neither."""
    named = {name for name in QUOTED.findall(note) if name in figures}
    if named:
        return named
    command = COMMAND.search(note)
    return {figure for figure in figures if command and selected(figure, shlex.split(command.group(1)))}


def insert_at(rows, figure, order):
    """Where figure goes into rows: after the nearest figure before it in order that rows hold, else first."""
    position = order.index(figure) if figure in order else len(order)
    placed = {name: index for index, (name, _) in enumerate(rows)}
    for earlier in reversed(order[:position]):
        if earlier in placed:
            return placed[earlier] + 1
    return 0


def merge(results, new_rows, order, note):
    """results with new_rows ((figure, line) of a later run) merged in, as described above, order being every
    figure of the suite in its order. A note that spoke only of rows now replaced goes; note comes last."""
    rows = list(results.rows)
    for figure, line in new_rows:
        at = next((index for index, (name, _) in enumerate(rows) if name == figure), None)
        if at is None:
            rows.insert(insert_at(rows, figure, order), (figure, line))
        else:
            rows[at] = (figure, line)
    replaced = {figure for figure, _ in new_rows}
    figures = {figure for figure, _ in rows}

    def outdated(old):
        spoken_of = note_figures(old, figures)
        return bool(spoken_of) and spoken_of <= replaced

    return Results(results.intro, rows, [old for old in results.notes if not outdated(old)] + [note])


def listed(names):
    """ "a", "a" and "b", "a", "b" and "c": each in double quotes."""
    quoted = [f'"{name}"' for name in names]
    return quoted[0] if len(quoted) == 1 else ", ".join(quoted[:-1]) + " and " + quoted[-1]


def later_run_note(figures, texts, seconds, load_before, load_after):
    """The note on the rows of figures, made by `./scripts/bench --only texts` in seconds at that load."""
    subject = ("The row " if len(figures) == 1 else "The rows ") + listed(figures)
    verb = "comes" if len(figures) == 1 else "come"
    return (f"{subject} {verb} from a later run of {'its' if len(figures) == 1 else 'their'} own "
            f"(`./scripts/bench --only {shlex.join(texts)}`, {seconds:.0f} s, load average {load_before} at the "
            f"start, {load_after} at the end), the same rules.")
