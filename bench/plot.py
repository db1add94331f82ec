#!/usr/bin/env python3
"""Turns Google Benchmark JSON from stringtree_bench into PNG plots (drawn by
gnuplot) and Markdown tables: time ratios against std::unordered_map, and the
tree files' sizes and time ratios against MARISA and darts from the same run.

usage: plot.py RESULTS.json OUTPUT_DIR

With repetitions, the median of each benchmark's runs is used.
"""
import json
import re
import os
import subprocess
import sys
import tempfile
from collections import defaultdict

PEER = "std::unordered_map"


def load(path):
    with open(path) as f:
        data = json.load(f)
    rows = []
    has_medians = any(b.get("aggregate_name") == "median"
                      for b in data["benchmarks"])
    for b in data["benchmarks"]:
        is_median = b.get("aggregate_name") == "median"
        if (b.get("run_type") == "aggregate") != is_median or \
                (has_medians and not is_median):
            continue
        name = re.sub(r"/(real_time|iterations:\d+)", "",
                      b.get("run_name", b["name"]))
        kind, workload, store = name.split("/", 2)
        rows.append({
            "kind": kind, "workload": workload, "store": store,
            "ns_per_op": 1e9 / b["items_per_second"],
            "bytes": b.get("bytes_per_string"),
            "counters": b,
        })
    return data.get("context", {}), rows


def gnuplot(script):
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def plot_scaling(rows, out_dir, tmp):
    series = defaultdict(list)
    for r in rows:
        if r["kind"] == "insert" and r["workload"].startswith("random-"):
            n = int(r["workload"].split("-")[1])
            series[r["store"]].append((n, r["ns_per_op"]))
    plots = []
    for i, (store, points) in enumerate(sorted(series.items())):
        path = os.path.join(tmp, f"scaling{i}.dat")
        with open(path, "w") as f:
            for n, ns in sorted(points):
                f.write(f"{n} {ns}\n")
        plots.append(f"'{path}' using 1:2 with linespoints title '{store}'")
    if not plots:
        return
    gnuplot(f"""set terminal pngcairo size 900,600 noenhanced
set output '{os.path.join(out_dir, "insert-scaling.png")}'
set logscale xy
set title 'Counting each string into an empty store, one fill a process: time per string against N (random strings)'
set xlabel 'strings inserted (N)'
set ylabel 'ns per string'
set key top left
set grid
plot {", ".join(plots)}
""")


def plot_memory(rows, out_dir, tmp):
    workloads = ["random-150000", "words"]
    table = defaultdict(dict)
    for r in rows:
        if r["kind"] == "insert" and r["workload"] in workloads and r["bytes"]:
            table[r["store"]][r["workload"]] = r["bytes"]
    if not table:
        return
    path = os.path.join(tmp, "memory.dat")
    with open(path, "w") as f:
        for store in sorted(table):
            values = " ".join(f"{table[store].get(w, 0):.1f}" for w in workloads)
            f.write(f'"{store}" {values}\n')
    gnuplot(f"""set terminal pngcairo size 900,600 noenhanced
set output '{os.path.join(out_dir, "bytes-per-string.png")}'
set title 'Heap bytes per distinct string (mallinfo2 growth while filling)'
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set ylabel 'bytes per distinct string'
set xtics rotate by -30
set grid ytics
set yrange [0:*]
plot '{path}' using 2:xtic(1) title '{workloads[0]}', '' using 3 title '{workloads[1]}'
""")


def ratio_table(rows):
    by = defaultdict(dict)
    for r in rows:
        by[(r["kind"], r["workload"])][r["store"]] = r
    stores = sorted({r["store"] for r in rows if r["kind"] != "prefix" and
                     r["kind"] not in CONTAINER_PEERS and
                     not r["kind"].startswith(FILE_KINDS)})
    lines = ["| benchmark | " + " | ".join(stores) + " |",
             "|---|" + "---|" * len(stores)]
    for key in sorted(by):
        entry = by[key]
        peer_name = PEER + "-folded" if key[0] == "caseless" else PEER
        if peer_name not in entry:
            continue
        peer = entry[peer_name]["ns_per_op"]
        cells = []
        for s in stores:
            cells.append(f"{entry[s]['ns_per_op'] / peer:.2f}" if s in entry else "")
        lines.append(f"| {key[0]} {key[1]} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def memory_table(rows):
    lines = ["| store | " + " | ".join(["program-15001", "random-150000",
                                          "random-1500000", "words"]) + " |",
             "|---|---|---|---|---|"]
    by = defaultdict(dict)
    for r in rows:
        if r["kind"] == "insert" and r["bytes"]:
            by[r["store"]][r["workload"]] = r["bytes"]
    if not by:
        return ""
    for store in sorted(by):
        cells = [f"{by[store][w]:.0f}" if w in by[store] else "" for w in
                 ["program-15001", "random-150000", "random-1500000", "words"]]
        lines.append(f"| {store} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def prefix_table(rows):
    lines = []
    for r in rows:
        if r["kind"] == "prefix":
            lines.append(f"- {r['workload']} {r['store']}: "
                         f"{r['ns_per_op'] / 1000:.1f} us per query")
    return "\n".join(lines)


# Container rows: each kind against its peer in the same run.
CONTAINER_PEERS = {"walk-forward": "std::map", "walk-backward": "std::map",
                   "lower-bound": "std::map", "erase-every-other": "std::map",
                   "route": "absl::flat_hash_map",
                   "route-build": "absl::flat_hash_map",
                   "iterate": "std::map",
                   "deep-prefix": "CStringTree/ForEachWithPrefix",
                   # eight trees of a text's shares merged, against one tree
                   # that counts the whole text (MergeBenchmarks.h)
                   "merge": "CStringTree/fill-one"}


def container_table(rows):
    by = defaultdict(dict)
    for r in rows:
        if r["kind"] in CONTAINER_PEERS:
            by[(r["kind"], r["workload"])][r["store"]] = r["ns_per_op"]
    lines = ["| benchmark | store | ratio to the peer | peer |",
             "|---|---|---|---|"]
    for (kind, workload), stores in sorted(by.items()):
        peer = CONTAINER_PEERS[kind]
        if peer not in stores:
            continue
        for store, ns in sorted(stores.items()):
            if store != peer:
                lines.append(f"| {kind} {workload} | {store} | "
                             f"{ns / stores[peer]:.2f} | {peer} |")
    return "\n".join(lines) if len(lines) > 2 else ""


# The tree files' rows (bench/SnapshotBenchmarks.h): kinds and stores.
FILE_KINDS = ("snap-", "file-")
SNAP = "CStringTreeSnapshot"
SNAP_CV = "CStringTreeSnapshot/counts-values"
MARISA = "marisa::Trie"
DARTS = "Darts::DoubleArray"
TREE = "CStringTree/sorted"
TREE_CV = "CStringTree/sorted/counts-values"


def snapshot_tables(rows):
    """Per key set: bytes a key and query times of the snapshot as ratios to
    MARISA and darts, each target beside; then opening, checking, saving and
    loading files."""
    by = defaultdict(dict)
    for r in rows:
        if r["kind"].startswith(FILE_KINDS):
            by[(r["kind"], r["workload"])][r["store"]] = r
    if not by:
        return ""
    order = ["words", "random", "paths", "bulk"]
    in_order = lambda names: sorted(names, key=lambda w: (
        order.index(w.split("-")[0]) if w.split("-")[0] in order else 9, w))
    sets = in_order({w for (k, w) in by if k == "snap-hit"})

    def ns(kind, workload, store):
        r = by.get((kind, workload), {}).get(store)
        return r["ns_per_op"] if r else None

    def counter(kind, workload, store, name):
        r = by.get((kind, workload), {}).get(store)
        return r["counters"].get(name) if r else None

    def ratio(a, b):
        return f"{a / b:.2f}" if a is not None and b else ""

    out = []
    head = ("| set | measure | snapshot ÷ MARISA | snapshot ÷ darts | "
            "with counts and values ÷ MARISA | with counts and values ÷ darts |"
            " CStringTree ÷ MARISA | target | met |")
    out += [head, "|---|---|---|---|---|---|---|---|---|"]
    # kind, label, MARISA bound, darts bound (None: no target), darts bound
    # on the word list too
    measures = [("snap-hit", "exact lookup, hits", 0.5, 1.0, False),
                ("snap-miss", "exact lookup, misses", 0.5, 1.0, False),
                ("snap-longest", "longest prefix", 1.0, None, False),
                ("snap-prefix", "prefix listing, a result", 1.0, None, False),
                ("snap-iterate", "ordered iteration, a key", None, None,
                 False)]
    notes = []
    for w in sets:
        # Bytes: keys alone against the peers' structures, counts and
        # values against the peers with 8 bytes a key of side arrays.
        s = counter("snap-hit", w, SNAP, "bytes_per_key")
        scv = counter("snap-hit", w, SNAP_CV, "bytes_per_key")
        m = counter("snap-hit", w, MARISA, "bytes_per_key")
        mside = counter("snap-hit", w, MARISA, "bytes_per_key_side")
        d = counter("snap-hit", w, DARTS, "bytes_per_key")
        dside = counter("snap-hit", w, DARTS, "bytes_per_key_side")
        bound = 2.0 if w.startswith("paths") else 1.5
        met = ""
        if None not in (s, scv, m, mside, d, dside):
            met = "yes" if (s / m <= bound and scv / mside <= bound and
                            s / d < 0.2 and scv / dside < 0.2) else "no"
        out.append(f"| {w} | bytes a key | {ratio(s, m)} | {ratio(s, d)} | "
                   f"{ratio(scv, mside)} | {ratio(scv, dside)} | | "
                   f"≤ {bound}x MARISA, < 0.2x darts | {met} |")
        fmt = lambda v: f"{v:.1f}" if v is not None else "-"
        keys = counter("snap-hit", w, SNAP, "keys")
        notes.append(f"- {w}: {keys and int(keys)} "
                     f"keys; bytes a key: snapshot {fmt(s)}, with counts and "
                     f"values {fmt(scv)}; MARISA {fmt(m)} ({fmt(mside)} with "
                     f"side arrays); darts {fmt(d)} ({fmt(dside)})")
        for kind, label, mbound, dbound, _ in measures:
            t = {st: ns(kind, w, st) for st in (SNAP, SNAP_CV, MARISA, DARTS,
                                                 TREE)}
            if t[SNAP] is None:
                continue
            target, met = [], ""
            checks = []
            if mbound is not None:
                target.append(f"≤ {mbound}x MARISA" if mbound < 1 else
                              "< MARISA")
                if t[MARISA]:
                    checks += [v / t[MARISA] <= mbound if mbound < 1 else
                               v / t[MARISA] < mbound
                               for v in (t[SNAP], t[SNAP_CV]) if v]
            if dbound is not None and not w.startswith("words"):
                target.append("< darts")
                if t[DARTS]:
                    checks += [v / t[DARTS] < dbound
                               for v in (t[SNAP], t[SNAP_CV]) if v]
            if checks:
                met = "yes" if all(checks) else "no"
            out.append(f"| {w} | {label} | {ratio(t[SNAP], t[MARISA])} | "
                       f"{ratio(t[SNAP], t[DARTS])} | "
                       f"{ratio(t[SNAP_CV], t[MARISA])} | "
                       f"{ratio(t[SNAP_CV], t[DARTS])} | "
                       f"{ratio(t[TREE], t[MARISA])} | "
                       f"{', '.join(target) or '-'} | {met} |")
    # Every store should give the same answers: say where they differ.
    for (kind, w), stores in sorted(by.items()):
        answers = {st: r["counters"].get("answer_per_query",
                                         r["counters"].get("results_per_query"))
                   for st, r in stores.items()}
        answers = {st: a for st, a in answers.items() if a is not None}
        if len({round(a, 6) for a in answers.values()}) > 1:
            notes.append(f"- {kind} {w}: the stores' answers differ: " +
                         ", ".join(f"{st} {a:g}" for st, a in
                                   sorted(answers.items())))
    text = "\n".join(out) + "\n\n" + "\n".join(notes)

    # Files: Open in microseconds (its target is absolute), Verify and
    # Load in MB of file a second, and Save and Load against adding the
    # strings one by one (ratios of whole operations).
    files = ["| set | file MB (keys / with counts and values) | Open us | "
             "Verify MB/s | Load MB/s | Load ÷ adding | Save ÷ adding | "
             "Save to a stream ÷ adding |", "|---|---|---|---|---|---|---|---|"]
    worksets = in_order({w for (k, w) in by
                         if k in ("snap-open", "file-load")})

    def pair(f):
        a, b = f(False), f(True)
        if a is None and b is None:
            return ""
        g = lambda v: "-" if v is None else v
        return f"{g(a)} / {g(b)}"

    for w in worksets:
        def mb(kind, cv):
            v = counter(kind, w, (TREE_CV if cv else TREE)
                        if kind.startswith("file-") else
                        (SNAP_CV if cv else SNAP), "MB_per_s")
            return None if v is None else f"{v:.0f}"

        def size(cv):
            v = counter("file-load", w, TREE_CV if cv else TREE, "file_MB")
            if v is None and not cv:
                v = counter("snap-open", w, SNAP, "file_MB")
            return None if v is None else f"{v:.1f}"

        def against_add(kind):
            def f(cv):
                store = TREE_CV if cv else TREE
                r = ratio(ns(kind, w, store), ns("file-add", w, store))
                return r or None
            return f

        open_ns = ns("snap-open", w, SNAP)
        files.append(
            f"| {w} | {pair(size)} | "
            f"{'' if open_ns is None else f'{open_ns / 1000:.1f}'} | "
            f"{pair(lambda cv: mb('snap-verify', cv))} | "
            f"{pair(lambda cv: mb('file-load', cv))} | "
            f"{pair(against_add('file-load'))} | "
            f"{pair(against_add('file-save'))} | "
            f"{pair(against_add('file-save-stream'))} |")
    text += ("\n\nTargets: Open under 100 us whatever the size; Verify and "
             "Load at least 500 MB/s; loading 1.5M random strings at most a "
             "third of the time of adding them one by one.\n\n" +
             "\n".join(files))
    return text


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    context, rows = load(sys.argv[1])
    out_dir = sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        plot_scaling(rows, out_dir, tmp)
        plot_memory(rows, out_dir, tmp)
    print(f"Machine: {context.get('num_cpus')} CPUs at "
          f"{context.get('mhz_per_cpu')} MHz, {context.get('host_name', '')}\n")
    print(f"Library version {context.get('stringtree_version', '?')}, commit "
          f"{context.get('stringtree_commit', '?')}; "
          f"{context.get('method', '')}.\n")
    print(f"Time per operation as a ratio to {PEER} (for caseless lookups, "
          f"to {PEER} keyed by the folded string; lower is faster). The "
          f"maps count with ++m[s] (-try_emplace: try_emplace), the tree "
          f"with Tally (-find-add: the program's Find then Add), JudySL with "
          f"JudySLIns alone (-get-ins: JudySLGet first); insert and count "
          f"rows fill an empty store in a process of its own:\n")
    print(ratio_table(rows))
    # A section whose benchmarks did not run (a filter, the short mode, a
    # missing word list) is left out rather than printed empty.
    for heading, table in [("Heap bytes per distinct string", memory_table),
                           ("Prefix queries", prefix_table),
                           ("The ordered container, the router (route: "
                            "absl::flat_hash_map probed at each '/' from the "
                            "longest down; -every-length: at every length, "
                            "against the tree's byte prefixes) and merges "
                            "(against one tree counting the whole text)",
                            container_table),
                           ("Tree files and snapshots (time ratios from one "
                            "run; lower is faster)", snapshot_tables)]:
        text = table(rows)
        if text.strip():
            print(f"\n{heading}:\n")
            print(text)


if __name__ == "__main__":
    main()
