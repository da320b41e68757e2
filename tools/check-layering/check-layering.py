#!/usr/bin/env python3
"""The kit's folders in one direction: each folder of kit/ includes only folders below it.

Bottom to top (a folder may include the folders before it, and its own):
    host < text < files < crs < model < fit < formats < raster < vector < check < sample

host wraps the class's host toolkit; text and files are plain helpers; crs reads CRS
definitions; model is a model and its files; fit makes models from control points; formats
reads and writes the files models come from and go to; raster warps; vector maps OGR layers;
check weighs control points by leaving each out; sample makes the demo's
data. The public headers (kit/include/piecewise/kit) include only public headers, and the tool
(tools/pwxform) only public headers and its own files.

Usage: check-layering.py SOURCE_DIR. Exits 1, naming each file, line and include at fault.
"""
import os
import re
import sys

ORDER = ["host", "text", "files", "crs", "model", "fit", "formats", "raster", "vector", "check", "sample"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = (".h", ".hpp", ".cpp", ".c")


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1)


def files_under(folder):
    for root, _, names in os.walk(folder):
        for name in sorted(names):
            if name.endswith(SOURCES):
                yield os.path.join(root, name)


def find_cycle(edges):
    """A cycle of folders as a list, or None."""
    state = {}

    def visit(node, path):
        state[node] = "open"
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, path + [nxt])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else "."
    kit = os.path.join(source, "kit")
    rank = {name: i for i, name in enumerate(ORDER)}
    faults = []
    edges = {}
    for folder in sorted(os.listdir(kit)):
        path = os.path.join(kit, folder)
        if not os.path.isdir(path) or folder == "include":
            continue
        if folder not in rank:
            faults.append(f"kit/{folder}/: a folder the order does not place; add it to ORDER in {sys.argv[0]}")
            continue
        for file in files_under(path):
            shown = os.path.relpath(file, source)
            for number, included in includes(file):
                top = included.split("/")[0]
                if top not in rank or top == folder:
                    continue
                edges.setdefault(folder, set()).add(top)
                if rank[top] > rank[folder]:
                    faults.append(f"{shown}:{number}: includes \"{included}\": {top} is above {folder} "
                                  f"({' < '.join(ORDER)})")
    for file in files_under(os.path.join(kit, "include")):
        shown = os.path.relpath(file, source)
        for number, included in includes(file):
            if included.split("/")[0] in rank:
                faults.append(f"{shown}:{number}: includes \"{included}\": a public header includes public headers only")
    tool = os.path.join(source, "tools", "pwxform")
    for file in files_under(tool):
        shown = os.path.relpath(file, source)
        for number, included in includes(file):
            if included.split("/")[0] in rank:
                faults.append(f"{shown}:{number}: includes \"{included}\": the tool uses the public kit only")
    cycle = find_cycle(edges)
    if cycle:
        faults.append("the kit's folders include each other in a cycle: " + " -> ".join(cycle))
    for fault in faults:
        print(f"check-layering: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
