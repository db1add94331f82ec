#!/usr/bin/env bash
# Builds the fuzzer and runs it for the given number of seconds (default 60),
# starting from the seed corpus; new inputs go to build/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/corpus build/fuzz/findings
build/fuzz/fuzz/stringtree_fuzzer build/fuzz/corpus fuzz/corpus \
  -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
  -artifact_prefix=build/fuzz/findings/
