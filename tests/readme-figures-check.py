#!/usr/bin/env python3
"""Checks that the speed figures the README quotes are the committed
results' own:

  (a) RESULTS/claims.md is exactly what bench/claims.py makes of
      RESULTS/latest.json (and RESULTS/callgrind.json where there is one);
  (b) every ratio written as N.NNx in the README's prose (fenced code blocks
      and inline code left out) is one of claims.md's ratios;
  (c) latest.json was made by a library version at most one minor release
      older than the project's VERSION in the top CMakeLists.txt (the same
      major version, the minor at most one behind).

usage: readme-figures-check.py README.md RESULTS_DIR

Exits 1 naming every fault found, 0 when there is none.
"""
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import claims  # noqa: E402

RATIO = re.compile(r"(?<![\w.])(\d+\.\d\d)x\b")


def prose(text):
    """The README without fenced code blocks and inline code spans, line by
    line, with line numbers."""
    out, fence = [], None
    for number, line in enumerate(text.split("\n"), 1):
        stripped = line.lstrip()
        marker = re.match(r"(`{3,}|~{3,})", stripped)
        if fence is None and marker:
            fence = marker.group(1)[0] * 3
            continue
        if fence is not None:
            if stripped.startswith(fence):
                fence = None
            continue
        out.append((number, re.sub(r"(`+)[^`]*?\1", "", line)))
    return out


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        m = re.search(r"project\(\s*\w+\s+VERSION\s+(\d+)\.(\d+)", f.read())
    if not m:
        sys.exit("readme-figures-check: no VERSION in the top CMakeLists.txt")
    return int(m.group(1)), int(m.group(2))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    readme, results = sys.argv[1], sys.argv[2]
    latest = os.path.join(results, "latest.json")
    claims_path = os.path.join(results, "claims.md")
    faults = []

    made = claims.make(latest)
    try:
        with open(claims_path) as f:
            committed = f.read()
    except FileNotFoundError:
        committed = None
    if committed != made:
        faults.append(f"{claims_path} is not what bench/claims.py makes of "
                      f"{latest}: run python3 bench/claims.py {latest}")
    quoted = set(RATIO.findall(made))

    with open(readme) as f:
        for number, line in prose(f.read()):
            for value in RATIO.findall(line):
                if value not in quoted:
                    faults.append(f"{readme}:{number}: {value}x is not a "
                                  f"ratio of {claims_path}")

    with open(latest) as f:
        context = json.load(f).get("context", {})
    version = context.get("stringtree_version", "")
    m = re.fullmatch(r"(\d+)\.(\d+)(\.\d+)?", version)
    major, minor = project_version()
    if not m:
        faults.append(f"{latest} records no library version "
                      f"(stringtree_version): rerun bench/run.sh "
                      f"--update-results")
    elif int(m.group(1)) != major or int(m.group(2)) < minor - 1:
        faults.append(f"{latest} was made by library {version}, more than "
                      f"one minor release older than {major}.{minor}: rerun "
                      f"bench/run.sh --update-results")

    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        sys.exit(1)
    print(f"{readme}: {len(quoted)} ratios in {claims_path}, the README's "
          f"figures among them; results of library {version}")


if __name__ == "__main__":
    main()
