#!/usr/bin/env bash
# Runs the benchmark suite (after bench/install-peers.sh) and draws its plots
# and tables. Every fill (the kinds insert, count and route-build: a store
# filled from empty) runs in a process of its own, so that it starts from a
# heap that nothing before it warmed and its first touches of memory are in
# its time; the other benchmarks run in one process per store. The suite is
# run three times over, the processes in a rotated order each time (so no
# store is always first or last), and the median of the three is reported
# (bench/NOTES.md says why).
#
#   bench/run.sh [--short] [--out DIR] [--update-results] [BENCHMARK FLAG...]
#
# --out DIR          where latest.json, tables.md and the plots go
#                    (default: build/bench-results)
# --update-results   write to bench/results/, the committed figures, and
#                    bench/results/claims.md from them (bench/claims.py)
# --short            small inputs, one round, short timings: a check in
#                    about a minute, not figures to keep
# Other arguments go to the benchmark binary (e.g. --benchmark_filter=words).
#
# latest.json's context records the library version and the commit the
# figures were made from (tests/readme-figures-check.py reads the version).
#
# The tree files' rows read a set of real paths: STRINGTREE_BENCH_PATHS, or
# build/bench-paths.txt, written by bench/make-paths.sh when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/bench-results
short=
update=
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --out) out=${2:?--out needs a folder}; shift 2 ;;
    --update-results) out=bench/results; update=1; shift ;;
    --short) short=1; shift ;;
    *) args+=("$1"); shift ;;
  esac
done
rounds=3
repeat=()
if [ -n "$short" ]; then
  export STRINGTREE_BENCH_SHORT=1
  rounds=1
  repeat=(--benchmark_min_time=0.01)
fi
cmake --preset default >/dev/null
cmake --build --preset default --target stringtree_bench
bench=build/default/bench/stringtree_bench
if [ -z "${STRINGTREE_BENCH_PATHS:-}" ]; then
  STRINGTREE_BENCH_PATHS=$PWD/build/bench-paths.txt
  [ -s "$STRINGTREE_BENCH_PATHS" ] || bench/make-paths.sh "$STRINGTREE_BENCH_PATHS"
fi
export STRINGTREE_BENCH_PATHS
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Benchmark names are kind/workload/store; the store may hold slashes. A
# process is given its benchmarks by name, one by one, so that a filter among
# the arguments chooses among them rather than replacing the choice.
"$bench" --benchmark_list_tests ${args[@]+"${args[@]}"} 2>/dev/null \
  > "$scratch/tests"
python3 - "$scratch/tests" > "$scratch/units" <<'PY'
import re, sys
FILLS = ("insert", "count", "route-build")
units = {}
with open(sys.argv[1]) as f:
    for name in f.read().split("\n"):
        bare = re.sub(r"/(real_time|iterations:\d+)", "", name)
        if bare.count("/") < 2:
            continue
        kind, _, store = bare.split("/", 2)
        key = ("fill", bare) if kind in FILLS else ("store", store)
        units.setdefault(key, []).append(
            re.sub(r"([][.^$*+?(){}|\\])", r"\\\1", name))
for (what, label), names in sorted(units.items()):
    print(f"{label}\t^({'|'.join(names)})$")
PY
rest=()
skip=
for arg in ${args[@]+"${args[@]}"}; do
  if [ -n "$skip" ]; then
    skip=
  elif [ "$arg" = --benchmark_filter ]; then
    skip=1
  elif [ "${arg#--benchmark_filter=}" = "$arg" ]; then
    rest+=("$arg")
  fi
done
count=$(wc -l < "$scratch/units")
for round in $(seq 0 $((rounds - 1))); do
  # Round r starts r thirds of the way down the list.
  shift_by=$(((count * round + rounds - 1) / rounds))
  { tail -n +$((shift_by + 1)) "$scratch/units"; head -n "$shift_by" "$scratch/units"; } \
    > "$scratch/order.$round"
  i=0
  while IFS=$'\t' read -r label filter; do
    i=$((i + 1))
    echo "=== round $((round + 1)) of $rounds: $label"
    "$bench" --benchmark_filter="$filter" ${repeat[@]+"${repeat[@]}"} \
      --benchmark_out="$scratch/$round.$i.json" --benchmark_out_format=json \
      ${rest[@]+"${rest[@]}"} < /dev/null
  done < "$scratch/order.$round"
done

version=$(sed -n 's/^#define STRINGTREE_VERSION_STRING "\(.*\)"$/\1/p' \
  build/default/tree/include/tree/StringTreeVersion.h)
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
python3 - "$out/latest.json" "$version" "$commit" "$rounds" "$scratch"/*.json <<'PY'
import json, os, sys
out, version, commit, rounds = sys.argv[1:5]
merged, runs = None, {}
for path in sys.argv[5:]:
    with open(path) as f:
        data = json.load(f)
    round_ = int(os.path.basename(path).split(".")[0])
    rows = data["benchmarks"]
    if merged is None:
        merged = data
        merged["benchmarks"] = []
    for b in rows:
        if b.get("run_type") == "aggregate":
            continue
        b["round"] = round_ + 1
        runs.setdefault(b.get("run_name", b["name"]), []).append(b)
# Each benchmark's median round, whole, so that its time and its counters
# come from one run.
for name, rows in runs.items():
    merged["benchmarks"] += rows
    rows = sorted(rows, key=lambda b: b["items_per_second"])
    median = dict(rows[(len(rows) - 1) // 2])
    median.update(run_type="aggregate", aggregate_name="median",
                  name=name + "_median", repetitions=len(rows))
    merged["benchmarks"].append(median)
merged["context"].update(stringtree_version=version, stringtree_commit=commit,
                         rounds=int(rounds),
                         method="each fill in a process of its own, rounds in "
                                "rotated order, median of the rounds")
with open(out, "w") as f:
    json.dump(merged, f, indent=1)
PY
python3 bench/plot.py "$out/latest.json" "$out" | tee "$out/tables.md"
if [ -n "$update" ]; then
  python3 bench/claims.py "$out/latest.json" "$out/claims.md"
fi
echo "results in $out"
