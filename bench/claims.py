#!/usr/bin/env python3
"""Writes the figures the README may quote, from the suite's results: one
line a figure, a stable key and a ratio of two stores' times measured in the
same run (median of the rounds), tree first: below 1.00x the tree is the
faster. Then, where bench/callgrind.sh --results wrote callgrind.json beside
latest.json, instructions and misses per operation and their ratios.

usage: claims.py RESULTS/latest.json [OUTPUT]   (default: claims.md beside
       latest.json; "-" prints it)

tests/readme-figures-check.py makes the same text and compares.
"""
import json
import os
import re
import sys

# key, kind, workload pattern, store, peer store. The workload's size goes
# into the key ({n}: the size as written in the workload's name).
PAIRS = [
    ("route-{routes}/tree-vs-absl-slash", "route", "routes-(?P<routes>\\d+)-paths-\\d+",
     "CStringTree/sorted", "absl::flat_hash_map"),
    ("route-{routes}/snapshot-vs-absl-slash", "route",
     "routes-(?P<routes>\\d+)-paths-\\d+", "CStringTreeSnapshot",
     "absl::flat_hash_map"),
    ("route-{routes}/tree-vs-unordered-slash", "route",
     "routes-(?P<routes>\\d+)-paths-\\d+", "CStringTree/sorted",
     "std::unordered_map"),
    ("route-{routes}/absl-every-length-vs-absl-slash", "route",
     "routes-(?P<routes>\\d+)-paths-\\d+", "absl::flat_hash_map-every-length",
     "absl::flat_hash_map"),
    ("route-{routes}/tree-byte-prefix-vs-absl-every-length", "route",
     "routes-(?P<routes>\\d+)-paths-\\d+", "CStringTree/sorted-byte-prefix",
     "absl::flat_hash_map-every-length"),
    ("route-build-{routes}/assign-vs-absl-insert_or_assign", "route-build",
     "routes-(?P<routes>\\d+)", "CStringTree/sorted", "absl::flat_hash_map"),
    ("route-build-{routes}/assign-vs-unordered-insert_or_assign",
     "route-build", "routes-(?P<routes>\\d+)", "CStringTree/sorted",
     "std::unordered_map"),
    ("route-build-{routes}/add-setvalue-vs-absl-insert_or_assign",
     "route-build", "routes-(?P<routes>\\d+)",
     "CStringTree/sorted-add-setvalue", "absl::flat_hash_map"),
    ("iterate-{n}/range-for-vs-visitor", "iterate", "random-(?P<n>\\d+)",
     "CStringTree/sorted", "CStringTree/sorted-visitor"),
    ("iterate-{n}/range-for-vs-map-walk", "iterate", "random-(?P<n>\\d+)",
     "CStringTree/sorted", "std::map"),
    ("iterate-{n}/iterator-vs-map-walk", "iterate", "random-(?P<n>\\d+)",
     "CStringTree/sorted-iterator", "std::map"),
    ("iterate-{n}/visitor-vs-map-walk", "iterate", "random-(?P<n>\\d+)",
     "CStringTree/sorted-visitor", "std::map"),
]

# Counting rows (kinds count and insert): the tree's Tally, and the
# program's Find then Add, against each peer as its users count.
COUNT_PEERS = [
    ("tally-vs-map", "CStringTree/sorted", "std::map"),
    ("tally-vs-map-try_emplace", "CStringTree/sorted", "std::map-try_emplace"),
    ("tally-vs-unordered", "CStringTree/sorted", "std::unordered_map"),
    ("tally-vs-unordered-try_emplace", "CStringTree/sorted",
     "std::unordered_map-try_emplace"),
    ("tally-vs-absl", "CStringTree/sorted", "absl::flat_hash_map"),
    ("tally-vs-judysl", "CStringTree/sorted", "JudySL"),
    ("tally-vs-hat-trie", "CStringTree/sorted", "hat-trie"),
    ("find-add-vs-map", "CStringTree/sorted-find-add", "std::map"),
    ("find-add-vs-judysl-get-ins", "CStringTree/sorted-find-add",
     "JudySL-get-ins"),
]


def medians(path):
    """(kind, workload, store) -> ns a operation, from the median rows (or
    the rows themselves when the file has no aggregates)."""
    with open(path) as f:
        data = json.load(f)
    rows = data["benchmarks"]
    has_medians = any(b.get("aggregate_name") == "median" for b in rows)
    out = {}
    for b in rows:
        if has_medians != (b.get("aggregate_name") == "median"):
            continue
        name = re.sub(r"/(real_time|iterations:\d+)", "",
                      b.get("run_name", b["name"]))
        parts = name.split("/", 2)
        if len(parts) == 3 and b.get("items_per_second"):
            out[tuple(parts)] = 1e9 / b["items_per_second"]
    return out


def ratio(a, b):
    return f"{a / b:.2f}x"


def time_claims(times):
    lines = []
    workloads = sorted({(k, w) for k, w, _ in times})
    for key, kind, pattern, store, peer in PAIRS:
        for k, w in workloads:
            m = re.fullmatch(pattern, w)
            if k != kind or not m:
                continue
            a, b = times.get((k, w, store)), times.get((k, w, peer))
            if a and b:
                lines.append(f"{key.format(**m.groupdict())}: {ratio(a, b)}")
    for k, w in workloads:
        if k not in ("count", "insert"):
            continue
        for suffix, store, peer in COUNT_PEERS:
            a, b = times.get((k, w, store)), times.get((k, w, peer))
            if a and b:
                lines.append(f"{k}-{w}/{suffix}: {ratio(a, b)}")
    return lines


# Callgrind pairs: the tree's operation and the peer's, from callgrind.json
# (bench/callgrind.sh --results).
CALLGRIND_PAIRS = [("route-tree", "route-absl"),
                   ("route-snapshot", "route-absl"),
                   ("zipf-tally", "zipf-map"),
                   ("zipf-tally", "zipf-unordered"),
                   ("zipf-tally", "zipf-absl"),
                   ("zipf-tally", "zipf-judysl"),
                   ("route-build-tree", "route-build-absl"),
                   ("fill-tally-150000", "fill-judysl-150000"),
                   ("warm-fill-tally-150000", "warm-fill-judysl-150000"),
                   ("fill-tally-1500000", "fill-judysl-1500000"),
                   ("warm-fill-tally-1500000", "warm-fill-judysl-1500000"),
                   ("warm-fill-judysl-150000", "fill-judysl-150000"),
                   ("warm-fill-judysl-1500000", "fill-judysl-1500000"),
                   ("warm-fill-tally-150000", "fill-tally-150000"),
                   ("fill-judysl-get-ins", "fill-judysl-150000")]


def callgrind_claims(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        rows = json.load(f)["operations"]
    # An operation counted at two sizes is keyed by its size.
    sizes = {}
    for r in rows:
        sizes.setdefault(r["op"], set()).add(r["operations"])
    ops = {(r["op"] if len(sizes[r["op"]]) == 1 else
            f"{r['op']}-{r['operations']}"): r for r in rows}
    lines = []
    for op in sorted(ops):
        r = ops[op]
        lines.append(f"callgrind/{op}/instructions-per-op: "
                     f"{r['instructions_per_op']:.0f}")
        lines.append(f"callgrind/{op}/ll-misses-per-op: "
                     f"{r['ll_misses_per_op']:.2f}")
    for tree, peer in CALLGRIND_PAIRS:
        if tree in ops and peer in ops:
            for measure, field in (("instructions", "instructions_per_op"),
                                   ("ll-misses", "ll_misses_per_op")):
                a, b = ops[tree][field], ops[peer][field]
                if b:
                    lines.append(f"callgrind/{tree}-vs-{peer}/{measure}: "
                                 f"{ratio(a, b)}")
    return lines


def make(latest):
    folder = os.path.dirname(os.path.abspath(latest))
    with open(latest) as f:
        context = json.load(f).get("context", {})
    head = ["# Figures the README may quote",
            "",
            "Made by bench/claims.py from latest.json"
            f" (library {context.get('stringtree_version', '?')}, commit "
            f"{context.get('stringtree_commit', '?')}, "
            f"{context.get('rounds', '?')} rounds); do not edit. Time ratios "
            "are the tree's time over the peer's, both from the same run: "
            "below 1.00x the tree is faster.",
            ""]
    if context.get("rerun"):
        head[-1:] = ["Rerun since: " + context["rerun"] + ".", ""]
    body = [f"- {line}" for line in time_claims(medians(latest))]
    cg = callgrind_claims(os.path.join(folder, "callgrind.json"))
    if cg:
        body += ["", "Callgrind, per operation (bench/callgrind.sh "
                 "--results; exact counts, not timings):", ""]
        body += [f"- {line}" for line in cg]
    return "\n".join(head + body) + "\n"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    text = make(sys.argv[1])
    out = sys.argv[2] if len(sys.argv) == 3 else os.path.join(
        os.path.dirname(os.path.abspath(sys.argv[1])), "claims.md")
    if out == "-":
        sys.stdout.write(text)
    else:
        with open(out, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
