"""Checks that the shipped executable and its .debug hold nothing of the folder or the time of their build:
the PE time stamp of both is the configured one (SOURCE_DATE_EPOCH, else 0) and neither names the source or
the build folder. And that gdb still finds the debug information through .gnu_debuglink and, told both
folders with `directory`, lists the source lines of main.

    python3 -m tests.windows.check_reproducible EXE TIME_STAMP SOURCE_DIR BUILD_DIR

Two builds in different folders at different times are compared byte for byte by scripts/check-reproducible.
"""

import os
import re
import shutil
import subprocess
import sys

from harness.processes import report
from tests.windows.check_resources import Image

GDB_LIMIT = 120


def stamp_failures(path, expected):
    stamp = Image(path).time_stamp
    return [] if stamp == expected else [f'{path}: PE time stamp {stamp}, not {expected}']


def folder_failures(path, folders):
    """A folder named as a whole string in the file, as DWARF and PE strings are stored (NUL before it)."""
    data = open(path, 'rb').read()
    named = [folder for folder in folders if re.search(b'\0' + re.escape(folder.encode()) + b'[/\0]', data)]
    return [f'{path} names the build machine\'s folder {folder}' for folder in named]


def gdb_failures(exe, source_dir, build_dir):
    gdb = shutil.which('gdb')
    if gdb is None:
        return ['no gdb (scripts/install-deps --windows installs it)']
    commands = [f'directory {source_dir}', f'directory {build_dir}', 'info line main', 'list main']
    arguments = [gdb, '-nx', '-batch'] + [part for command in commands for part in ('-ex', command)]
    arguments.append(os.path.abspath(exe))
    # Away from both folders, so that nothing is found relative to the working directory.
    result = subprocess.run(arguments, capture_output=True, text=True, timeout=GDB_LIMIT, cwd='/')
    output = result.stdout + result.stderr
    line = re.search(r'^Line (\d+) of "([^"]+)"', output, re.MULTILINE)
    if line is None:
        return [f'gdb found no line of main:\n{output}']
    number, name = int(line.group(1)), line.group(2)
    if os.path.isabs(name):
        return [f'gdb names main\'s file by the absolute path {name}']
    source = os.path.join(source_dir, name)
    if not os.path.isfile(source):
        return [f'main\'s file {name} is not in the source folder {source_dir}']
    listed = dict(re.findall(r'^(\d+)\t(.*)$', output, re.MULTILINE))
    expected = open(source, encoding='utf-8').read().splitlines()[number - 1]
    if listed.get(str(number)) != expected:
        return [f'gdb does not list line {number} of {name} ({expected!r}):\n{output}']
    return []


def main(exe, time_stamp, source_dir, build_dir):
    shipped = [exe, exe + '.debug']
    failures = [failure for path in shipped for failure in stamp_failures(path, int(time_stamp))]
    folders = {form for folder in (source_dir, build_dir) for form in (folder, os.path.realpath(folder))}
    failures += [failure for path in shipped for failure in folder_failures(path, folders)]
    failures += gdb_failures(exe, source_dir, build_dir)
    return report(failures)


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:]))
