#!/usr/bin/env bash
# Runs the benchmark suite (after bench/install-peers.sh) and draws its plots
# and tables.
#
#   bench/run.sh [--short] [--out DIR] [--update-results] [BENCHMARK FLAG...]
#
# --out DIR          where latest.json, tables.md and the plots go
#                    (default: build/bench-results)
# --update-results   write to bench/results/, the committed figures
# --short            small inputs and short timings: a check in about a
#                    minute, not figures to keep
# Other arguments go to the benchmark binary (e.g. --benchmark_filter=words).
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
if [ -n "$short" ]; then
  export STRINGTREE_BENCH_SHORT=1
  args=(--benchmark_min_time=0.01 ${args[@]+"${args[@]}"})
fi
cmake --preset default >/dev/null
cmake --build --preset default --target stringtree_bench
mkdir -p "$out"
build/default/bench/stringtree_bench --benchmark_out="$out/latest.json" \
  --benchmark_out_format=json ${args[@]+"${args[@]}"}
python3 bench/plot.py "$out/latest.json" "$out" | tee "$out/tables.md"
echo "results in $out"
