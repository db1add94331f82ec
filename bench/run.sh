#!/usr/bin/env bash
# Runs the whole benchmark suite (after bench/install-peers.sh), writes its
# JSON to bench/results/latest.json, and draws the plots and tables there.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target stringtree_bench
mkdir -p bench/results
build/default/bench/stringtree_bench --benchmark_out=bench/results/latest.json \
  --benchmark_out_format=json "$@"
python3 bench/plot.py bench/results/latest.json bench/results | tee bench/results/tables.md
