#!/usr/bin/env python3
"""Times fills of chosen stores, each in a fresh process of the benchmark
binary, rounds in rotated order, and prints the median of the rounds for
each, with its ratio to the first store named (bench/NOTES.md uses it to
tell apart what moves a fill's figure).

usage: fill-probe.py [--warm K] [--rounds R] [--kind insert|count]
                     --stores S1,S2,... WORKLOAD...

--warm K  fills and destroys K stores before the timed one, in the same
          process (STRINGTREE_BENCH_WARM_FILLS): the heap a fill found when
          the suite timed it as Google Benchmark iterations. The first of
          them is timed too: one process then shows a fresh fill and a warm
          one.
Workloads are the insert rows' (random-150000, words-shuffled, ...). Run
after a build (cmake --build --preset default --target stringtree_bench).
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

BENCH = "build/default/bench/stringtree_bench"


def run_one(bench, kind, workload, store, warm):
    name = f"{kind}/{workload}/{store}"
    pattern = "^" + re.sub(r"([][.^$*+?(){}|\\])", r"\\\1", name) + "/"
    env = dict(os.environ, STRINGTREE_BENCH_WARM_FILLS=str(warm))
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([bench, f"--benchmark_filter={pattern}",
                        f"--benchmark_out={out.name}",
                        "--benchmark_out_format=json"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        rows = json.load(open(out.name))["benchmarks"]
    if len(rows) != 1:
        sys.exit(f"fill-probe: {name} matched {len(rows)} benchmarks")
    row = rows[0]
    warm_fills = [row[f"warm_fill_{k}_ns_per_string"]
                  for k in range(1, warm + 1)]
    return (1e9 / row["items_per_second"], row["destroy_ns_per_string"],
            row.get("page_faults_per_string", float("nan")), warm_fills)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawTextHelpFormatter)
    parser.add_argument("--warm", type=int, default=0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--kind", default="insert")
    parser.add_argument("--bench", default=BENCH,
                        help="the benchmark binary (default: %(default)s)")
    parser.add_argument("--stores", required=True)
    parser.add_argument("workloads", nargs="+")
    args = parser.parse_args()
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    stores = args.stores.split(",")
    units = [(w, s) for w in args.workloads for s in stores]
    times = {u: [] for u in units}
    for r in range(args.rounds):
        at = (len(units) * r + args.rounds - 1) // args.rounds
        for unit in units[at:] + units[:at]:
            times[unit].append(run_one(args.bench, args.kind, unit[0],
                                       unit[1], args.warm))
    print(f"{args.kind} fills, warm fills before each: {args.warm}, "
          f"median of {args.rounds} rounds, ratio to {stores[0]}")
    print("| workload | store | fill ns/string | ratio | page faults/string |"
          " destroy ns/string | fill+destroy ratio |")
    print("|---|---|---|---|---|---|---|")
    for w in args.workloads:
        base = statistics.median(t for t, _, _, _ in times[(w, stores[0])])
        base_all = statistics.median(t + d for t, d, _, _ in
                                     times[(w, stores[0])])
        for s in stores:
            fill = statistics.median(t for t, _, _, _ in times[(w, s)])
            faults = statistics.median(f for _, _, f, _ in times[(w, s)])
            destroy = statistics.median(d for _, d, _, _ in times[(w, s)])
            both = statistics.median(t + d for t, d, _, _ in times[(w, s)])
            print(f"| {w} | {s} | {fill:.0f} | {fill / base:.2f} | "
                  f"{faults:.3f} | {destroy:.0f} | {both / base_all:.2f} |")
    if args.warm:
        # In one process: its first fill (a fresh heap) against its last
        # (the heap its earlier fills left), ratio of the two per round.
        print()
        print("| workload | store | first fill, fresh heap, ns/string | "
              "last fill, warm heap, ns/string | warm / fresh (median of "
              "the rounds' ratios) | warm vs first store's warm |")
        print("|---|---|---|---|---|---|")
        for w in args.workloads:
            base = statistics.median(t for t, _, _, _ in times[(w, stores[0])])
            fresh0 = statistics.median(ws[0] for _, _, _, ws in
                                       times[(w, stores[0])])
            for s in stores:
                first = statistics.median(ws[0] for _, _, _, ws in
                                          times[(w, s)])
                last = statistics.median(t for t, _, _, _ in times[(w, s)])
                each = statistics.median(t / ws[0] for t, _, _, ws in
                                         times[(w, s)])
                print(f"| {w} | {s} | {first:.0f} | {last:.0f} | "
                      f"{each:.2f} | {last / base:.2f} (fresh: "
                      f"{first / fresh0:.2f}) |")


if __name__ == "__main__":
    main()
