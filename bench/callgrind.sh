#!/usr/bin/env bash
# Instructions and cache misses per operation of the sorted tree, counted by
# callgrind: the same for the same binary and input whatever else the machine
# does. Misses past the last level are for a 512 KB cache.
#
#   bench/callgrind.sh [--op step|tally|words|words-tally|lower-bound|route|LOOKUP] [N...]
#
# step (the default): the benchmark step, Find then Add, over N strings
# (default 150000 1500000); tally: one Tally a string instead; words,
# words-tally: the same over N shuffled words (0: the whole list);
# lower-bound: N probes into N random byte strings; route: N paths against
# 20,000 prefixes; LOOKUP, e.g. snapshot-hit or marisa-longest: N lookups
# into N random strings kept in a snapshot file, the tree, MARISA or darts
# (see bench/OpCount.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
op=step
if [ "${1:-}" = "--op" ]; then
  op=${2:?--op needs an operation}
  shift 2
fi
cmake --preset default >/dev/null
cmake --build --preset default --target stringtree_opcount >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "| $op: N | instructions / op | D1 misses / op | misses past 512 KB / op |"
echo "|---|---|---|---|"
for n in "${@:-150000 1500000}"; do
  for n1 in $n; do
    valgrind --tool=callgrind --toggle-collect='Measured*' --cache-sim=yes \
      --D1=32768,8,64 --I1=32768,8,64 --LL=524288,8,64 \
      --callgrind-out-file="$out/cg.$n1" build/default/bench/stringtree_opcount "$n1" sorted "$op" \
      >"$out/ops.$n1" 2>"$out/log.$n1"
    ops=$(cut -d' ' -f1 "$out/ops.$n1")
    summary=$(grep -E "^(summary|totals):" "$out/cg.$n1" | head -1)
    events=$(grep -E "^events:" "$out/cg.$n1" | head -1)
    python3 - "$ops" "$events" "$summary" <<'PY'
import sys
n = int(sys.argv[1])
names = sys.argv[2].split()[1:]
values = [int(v) for v in sys.argv[3].split()[1:]]
e = dict(zip(names, values))
d1 = e.get("D1mr", 0) + e.get("D1mw", 0)
ll = e.get("DLmr", 0) + e.get("DLmw", 0) + e.get("ILmr", 0)
print(f"| {n} | {e['Ir'] / n:.0f} | {d1 / n:.1f} | {ll / n:.1f} |")
PY
  done
done
