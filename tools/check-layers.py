#!/usr/bin/env python3
"""Checks that src/ only reaches down its floors: app > download > browse > script > platform >
common. A file may include headers of its own floor or a lower one; a library may link libraries
of its own floor or a lower one.

    check-layers.py SRC_DIR [LINKS_FILE]

SRC_DIR is the src/ folder. LINKS_FILE is the link graph that CMake writes at configure time
(build/layers/links.tsv, one "target<TAB>folder<TAB>link item" row per direct link; a target
without links has an empty item). Every upward reach is printed; the exit status is 1 when there
is one, 2 for a usage error.
"""

import os
import re
import sys

FLOORS = ["common", "platform", "script", "browse", "download", "app"]
RANK = {name: rank for rank, name in enumerate(FLOORS)}
SOURCE_SUFFIXES = (".h", ".hpp", ".hh", ".inl", ".ipp", ".c", ".cc", ".cpp", ".cxx")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_.+-]*")


def floor_of(relative):
    """The floor of a path relative to src/, or None when it is not under a floor."""
    parts = relative.replace("\\", "/").split("/")
    return parts[0] if len(parts) > 1 and parts[0] in RANK else None


def included_floor(src_dir, including, name, quoted):
    """The floor that include `name` of file `including` reaches, or None when outside src/."""
    if quoted:
        beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
        if os.path.isfile(beside):
            relative = os.path.relpath(beside, src_dir)
            return None if relative.startswith("..") else floor_of(relative)
    return floor_of(os.path.normpath(name))


def include_faults(src_dir):
    faults = []
    for root, dirs, files in os.walk(src_dir):
        dirs.sort()
        for file in sorted(files):
            if not file.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(root, file)
            own = floor_of(os.path.relpath(path, src_dir))
            if own is None:
                continue
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    name = match.group(1) or match.group(2)
                    reached = included_floor(src_dir, path, name, match.group(1) is not None)
                    if reached is not None and RANK[reached] > RANK[own]:
                        faults.append(
                            f"{os.path.relpath(path, src_dir)}:{number}: {own} includes "
                            f'"{name}" of the higher floor {reached}'
                        )
    return faults


def link_faults(src_dir, links_file):
    folders = {}
    items = {}
    with open(links_file, encoding="utf-8") as text:
        for line in text:
            line = line.rstrip("\n")
            if not line:
                continue
            target, folder, item = (line.split("\t") + ["", ""])[:3]
            folders[target] = folder
            items.setdefault(target, [])
            if item:
                items[target].append(item)
    src_real = os.path.realpath(src_dir)

    def floor_of_target(target):
        relative = os.path.relpath(os.path.realpath(folders[target]), src_real)
        if relative.startswith(".."):
            return None
        first = relative.replace("\\", "/").split("/")[0]
        return first if first in RANK else None

    faults = []
    for target in sorted(items):
        own = floor_of_target(target)
        if own is None:
            continue
        reported = set()
        for item in items[target]:
            # Generator expressions and directory markers wrap the names; any known target
            # named in an item counts as linked.
            for name in NAME.findall(item):
                if name not in folders or name in reported:
                    continue
                reached = floor_of_target(name)
                if reached is not None and RANK[reached] > RANK[own]:
                    reported.add(name)
                    faults.append(
                        f"{target} ({own}) links {name} of the higher floor {reached}"
                    )
    return faults


def main(argv):
    if len(argv) not in (2, 3) or not os.path.isdir(argv[1]):
        print(__doc__, file=sys.stderr)
        return 2
    faults = include_faults(argv[1])
    if len(argv) == 3:
        faults += link_faults(argv[1], argv[2])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} upward reach(es); floors from the top: " + " > ".join(reversed(FLOORS)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
