#!/usr/bin/env bash
# Runs the benchmark suite (after bench/install-peers.sh) and draws its plots
# and tables. Each store runs in a process of its own, so that the heap
# history of one store does not favour or hinder the next; each benchmark is
# repeated three times and the medians are reported.
#
#   bench/run.sh [--short] [--out DIR] [--update-results] [BENCHMARK FLAG...]
#
# --out DIR          where latest.json, tables.md and the plots go
#                    (default: build/bench-results)
# --update-results   write to bench/results/, the committed figures
# --short            small inputs, one repetition, short timings: a check in
#                    about a minute, not figures to keep
# Other arguments go to the benchmark binary (e.g. --benchmark_filter=words).
#
# The tree files' rows read a set of real paths: STRINGTREE_BENCH_PATHS, or
# build/bench-paths.txt, written by bench/make-paths.sh when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/bench-results
short=
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --out) out=${2:?--out needs a folder}; shift 2 ;;
    --update-results) out=bench/results; shift ;;
    --short) short=1; shift ;;
    *) args+=("$1"); shift ;;
  esac
done
repeat=(--benchmark_repetitions=3 --benchmark_report_aggregates_only=true)
if [ -n "$short" ]; then
  export STRINGTREE_BENCH_SHORT=1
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

# Benchmark names are kind/workload/store; the store may hold slashes. Each
# store's run names its benchmarks one by one, so that a filter among the
# arguments chooses among them rather than replacing the choice of store.
"$bench" --benchmark_list_tests ${args[@]+"${args[@]}"} 2>/dev/null \
  > "$scratch/tests"
sed -E 's@/(real_time|iterations:[0-9]+)@@g' "$scratch/tests" | cut -d/ -f3- |
  sort -u > "$scratch/stores"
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
i=0
while IFS= read -r store; do
  i=$((i + 1))
  echo "=== $store"
  filter=$(python3 - "$store" "$scratch/tests" <<'PY'
import re, sys
store, tests = sys.argv[1], sys.argv[2]
names = []
with open(tests) as f:
    for name in f.read().split("\n"):
        bare = re.sub(r"/(real_time|iterations:\d+)", "", name)
        if bare.count("/") >= 2 and bare.split("/", 2)[2] == store:
            names.append(re.sub(r"([][.^$*+?(){}|\\])", r"\\\1", name))
print("^(" + "|".join(names) + ")$")
PY
)
  "$bench" --benchmark_filter="$filter" \
    "${repeat[@]}" --benchmark_out="$scratch/$i.json" --benchmark_out_format=json \
    ${rest[@]+"${rest[@]}"}
done < "$scratch/stores"

python3 - "$out/latest.json" "$scratch"/*.json <<'PY'
import json, sys
merged = None
for path in sys.argv[2:]:
    with open(path) as f:
        data = json.load(f)
    if merged is None:
        merged = data
    else:
        merged["benchmarks"] += data["benchmarks"]
with open(sys.argv[1], "w") as f:
    json.dump(merged, f, indent=1)
PY
python3 bench/plot.py "$out/latest.json" "$out" | tee "$out/tables.md"
echo "results in $out"
