#!/usr/bin/env bash
# Builds the fuzzers and runs them one after another for SECONDS in total
# (default 60), split evenly between the targets named (default all):
#   ops       operations on two trees against a model (seeds fuzz/corpus)
#   load      CStringTree::Load of tree files (seeds fuzz/tree-corpus)
#   snapshot  CStringTreeSnapshot::Open and every query, then Verify and a
#             comparison with the loaded tree (seeds fuzz/tree-corpus)
#   verify    the quick check of version 3 records against the record walk
#             (seeds fuzz/tree-corpus)
#   fuzz/run.sh [SECONDS] [TARGET...]
# New inputs go to build/fuzz/corpus-TARGET, faults to build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(ops load snapshot verify)
fi
share=$((seconds / ${#targets[@]}))
if [ "$share" -lt 1 ]; then
  share=1
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/findings
for target in "${targets[@]}"; do
  case "$target" in
    ops) binary=stringtree_fuzzer seeds=fuzz/corpus ;;
    load | snapshot | verify)
      binary=stringtree_${target}_fuzzer seeds=fuzz/tree-corpus ;;
    *) echo "fuzz/run.sh: unknown target $target (ops, load, snapshot, verify)" >&2
       exit 2 ;;
  esac
  echo "== $target: $share s"
  mkdir -p "build/fuzz/corpus-$target"
  "build/fuzz/fuzz/$binary" "build/fuzz/corpus-$target" "$seeds" \
    -max_total_time="$share" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/findings/$target-"
done
