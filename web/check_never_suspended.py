"""Checks that every function the web build leaves out of Asyncify's instrumentation is still a
function of the linked module (after an inlining or a rename the name would match nothing, with
only a warning from the linker), then moves the linker's symbol map out of the page.

    python3 check_never_suspended.py NAMES SYMBOL_MAP MOVED_MAP
"""
import os
import re
import sys


def main():
    names_path, map_path, moved_path = sys.argv[1:4]
    with open(names_path, encoding='utf-8') as names_file:
        names = [line.rstrip('\n') for line in names_file if line.strip()]
    with open(map_path, encoding='utf-8') as map_file:
        # Lines "index:name", the name's bytes outside [A-Za-z0-9_:.*&$] escaped as \XX.
        functions = {re.sub(r'\\([0-9a-f]{2})', lambda m: chr(int(m.group(1), 16)), line.rstrip('\n').split(':', 1)[1])
                     for line in map_file if ':' in line}
    os.replace(map_path, moved_path)
    missing = [name for name in names if name not in functions]
    for name in missing:
        print(f'{names_path}: "{name}" is no function of the module: update the list', file=sys.stderr)
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main())
