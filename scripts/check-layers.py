#!/usr/bin/env python3
"""Fails when an include or a CMake link list points up a layer.

The areas stack as core <- translations <- transfers <- hosting <- discovery <- screens <-
application entry <- shell: each may use only those below it (and itself). Sources under
src/app/<area>/ and tests under tests/<area>/ belong to that area; the application entry is
src/app/app_entry.*, the shell src/shell/, and the end-to-end tests stand above the entry.

With a build folder, the areas' static libraries are checked too: a symbol an area uses
must not be defined only in an area above it (a declaration below, its definition above).

Usage: check-layers.py [SOURCE_DIR [BUILD_DIR]]
"""

import pathlib
import re
import subprocess
import sys

LAYERS = ["core", "translations", "transfers", "hosting", "discovery", "screens", "app_entry", "shell"]
RANK = {name: rank for rank, name in enumerate(LAYERS)}
# Tests driving whole instances may use every area of the library.
TEST_ONLY = {"e2e": RANK["app_entry"], "support": RANK["core"]}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
CMAKE_CALL = re.compile(r"\b(wendaro_area|wendaro_test)\s*\(([^)]*)\)", re.DOTALL)
KEYWORDS = {"DEPS", "AREAS", "LIBS"}


def layer_of_include(path):
    first = path.split("/", 1)[0]
    if "/" in path and first in RANK:
        return first
    if path in ("app_entry.h",):
        return "app_entry"
    return None


def layer_of_file(root, file):
    parts = file.relative_to(root).parts
    if parts[:2] == ("src", "app"):
        if len(parts) == 3:
            return RANK["app_entry"] if parts[2].startswith("app_entry.") else None
        return RANK.get(parts[2])
    if parts[:2] == ("src", "shell"):
        return RANK["shell"]
    if parts[0] == "tests" and len(parts) > 2:
        return RANK.get(parts[1], TEST_ONLY.get(parts[1]))
    return None


def include_problems(root):
    problems = []
    for folder in ("src", "tests"):
        for file in sorted((root / folder).rglob("*")):
            if file.suffix not in (".cpp", ".h", ".mm") or not file.is_file():
                continue
            own = layer_of_file(root, file)
            if own is None:
                continue
            text = file.read_text(encoding="utf-8", errors="replace")
            for match in INCLUDE.finditer(text):
                target = layer_of_include(match.group(1))
                if target is not None and RANK[target] > own:
                    line = text.count("\n", 0, match.start()) + 1
                    problems.append(f"{file.relative_to(root)}:{line}: includes {match.group(1)} "
                                    f"({target} is above {LAYERS[own]})")
    return problems


def cmake_problems(root):
    problems = []
    for file in sorted(root.rglob("CMakeLists.txt")):
        if "build" in file.relative_to(root).parts[0]:
            continue
        text = re.sub(r"#[^\n]*", "", file.read_text(encoding="utf-8"))
        for match in CMAKE_CALL.finditer(text):
            words = match.group(2).split()
            if not words or words[0].startswith("$"):
                continue
            name, kind = words[0], match.group(1)
            own = RANK.get(name, TEST_ONLY.get(name))
            if own is None:
                problems.append(f"{file.relative_to(root)}: {kind}({name}) is no known layer")
                continue
            section = None
            for word in words[1:]:
                if word in KEYWORDS:
                    section = word
                    continue
                if section not in ("DEPS", "AREAS"):
                    continue
                dep = RANK.get(word)
                if dep is None:
                    problems.append(f"{file.relative_to(root)}: {kind}({name}) names {word}, no known layer")
                elif dep > own or (kind == "wendaro_area" and dep == own):
                    problems.append(f"{file.relative_to(root)}: {kind}({name}) links {word}, "
                                    f"which is not below {name}")
    return problems


def library_symbols(library):
    defined, used = set(), set()
    listing = subprocess.run(["nm", "--format=posix", str(library)], check=True, capture_output=True,
                             text=True).stdout
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) < 2 or fields[0].endswith(":"):
            continue
        symbol, kind = fields[0], fields[1]
        if kind == "U":
            used.add(symbol)
        elif kind in "TDBR":
            # Strong definitions only: inline functions and templates are weak in every user.
            defined.add(symbol)
    return defined, used - defined


def link_problems(build):
    areas = [name for name in LAYERS if (build / "src" / "app" / f"libapp_{name}.a").exists()]
    symbols = {name: library_symbols(build / "src" / "app" / f"libapp_{name}.a") for name in areas}
    problems = []
    for name in areas:
        below = set().union(*(symbols[other][0] for other in areas if RANK[other] < RANK[name]))
        for other in areas:
            if RANK[other] <= RANK[name]:
                continue
            upward = sorted((symbols[name][1] & symbols[other][0]) - below)
            if upward:
                shown = subprocess.run(["c++filt"], input="\n".join(upward[:5]), capture_output=True,
                                       text=True).stdout.split("\n")
                problems.append(f"libapp_{name}.a uses {len(upward)} symbols defined in libapp_{other}.a, "
                                f"e.g. " + "; ".join(s for s in shown if s))
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    problems = include_problems(root) + cmake_problems(root)
    if len(sys.argv) > 2:
        problems += link_problems(pathlib.Path(sys.argv[2]))
    if problems:
        print("check-layers: these point up a layer:", file=sys.stderr)
        for problem in problems:
            print("  " + problem, file=sys.stderr)
        return 1
    print("check-layers: every include and link points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
