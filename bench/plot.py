#!/usr/bin/env python3
"""Turns Google Benchmark JSON from stringtree_bench into PNG plots (drawn by
gnuplot) and a Markdown table of time ratios against std::unordered_map.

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
set title 'Search then insert: time per string against N (random strings)'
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
                     r["kind"] not in CONTAINER_PEERS})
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
                   "deep-prefix": "CStringTree/ForEachWithPrefix"}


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
    print(f"Time per operation as a ratio to {PEER} (for caseless lookups, "
          f"to {PEER} keyed by the folded string; lower is faster):\n")
    print(ratio_table(rows))
    # A section whose benchmarks did not run (a filter, the short mode, a
    # missing word list) is left out rather than printed empty.
    for heading, table in [("Heap bytes per distinct string", memory_table),
                           ("Prefix queries", prefix_table),
                           ("The ordered container and the router",
                            container_table)]:
        text = table(rows)
        if text.strip():
            print(f"\n{heading}:\n")
            print(text)


if __name__ == "__main__":
    main()
