#!/usr/bin/env python3
"""Lists the pairs of modules that include each other, and fails when there is one.

A module is a header and its source file together (emulator/register_engine.h and .cpp): module A
includes module B when a file of A includes a file of B by its project path ("kit/link_frame.h").
Two modules that include each other cannot be understood, built or tested one without the other.

Usage: include_pairs.py SOURCE_DIR
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".c", ".cpp.in")
SKIPPED = {".git", "build"}


def module_of(path):
    for ext in sorted(SOURCES, key=len, reverse=True):
        if path.endswith(ext):
            return path[: -len(ext)]
    return path


def main(root):
    edges = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED)
        for name in files:
            if not name.endswith(SOURCES):
                continue
            path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                text = f.read()
            source = module_of(path)
            for included in INCLUDE.findall(text):
                target = module_of(included)
                if target != source:
                    edges.setdefault(source, {}).setdefault(target, path)
    pairs = sorted(
        (a, b) for a, targets in edges.items() for b in targets if a < b and a in edges.get(b, {})
    )
    for a, b in pairs:
        print(f"{edges[a][b]} includes {b}, and {edges[b][a]} includes {a}")
    print(f"{len(pairs)} pair(s) of modules include each other")
    return 1 if pairs else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
