#!/usr/bin/env bash
# Instructions and cache misses per operation, counted by callgrind: the same
# for the same binary and input whatever else the machine does. Misses past
# the last level are for a 512 KB cache.
#
#   bench/callgrind.sh [--op OP] [N...]
#   bench/callgrind.sh --results
#
# OP (see bench/OpCount.cpp): step (the default), the benchmark step, Find
# then Add, over N strings (default 150000 1500000); tally: one Tally a
# string instead; words, words-tally: the same over N shuffled words (0: the
# whole list); lower-bound: N probes into N random byte strings;
# route-tree, route-snapshot, route-absl: N request paths routed by '/'
# segments among 20,000 prefixes on the tree, its snapshot and absl's hash
# map probed at each '/'; route-build-tree, route-build-absl: a table of N
# routes by Assign and by insert_or_assign; zipf-tally, zipf-map,
# zipf-unordered, zipf-absl, zipf-judysl: counting a Zipf text of N words;
# words-near1, words-near2: Near of N words (100 for 0) within 1 or 2 edits
# in the tree of the word list;
# load, words-load, paths-load: CStringTree::Load of the file of N random
# strings, N shuffled words or the first N paths of STRINGTREE_BENCH_PATHS
# (0: all of them), counted a string stored;
# zipf-top10, zipf-snapshot-top10: TopByCount(prefix, 10) of 1,000 prefixes
# in the tree or the snapshot of such a text;
# fill-tally, fill-judysl, fill-judysl-get-ins and their warm-fill-: N random
# strings into an empty tree or JudySL, on a fresh heap or a warm one;
# LOOKUP, e.g. snapshot-hit or marisa-longest: N lookups into N random
# strings kept in a snapshot file, the tree, MARISA or darts; words-LOOKUP,
# e.g. words-snapshot-hit: the same over N shuffled words (0: the whole list);
# verify, words-verify, paths-verify and their -counts: one Verify() of the
# file of N random strings, words or STRINGTREE_BENCH_PATHS's paths (0: all),
# counted per key and per byte of the file.
#
# --results counts the routing, route-building and word-counting operations
# of every store (200,000 paths, 20,000 routes, 1,000,000 words), and fills
# of 150,000 and 1,500,000 random strings into the tree and JudySL from a
# fresh heap and from the heap an earlier fill left (bench/NOTES.md), and
# writes bench/results/callgrind.json and callgrind.md, which
# bench/claims.py reads.
set -euo pipefail
cd "$(dirname "$0")/.."
op=step
results=
if [ "${1:-}" = "--op" ]; then
  op=${2:?--op needs an operation}
  shift 2
elif [ "${1:-}" = "--results" ]; then
  results=1
  shift
fi
cmake --preset default >/dev/null
cmake --build --preset default --target stringtree_opcount >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Counts OP over N into $out/OP.N.json.
count() {
  local op=$1 n=$2 tag=$1.$2
  valgrind --tool=callgrind --toggle-collect='Measured*' --cache-sim=yes \
    --D1=32768,8,64 --I1=32768,8,64 --LL=524288,8,64 \
    --callgrind-out-file="$out/cg.$tag" build/default/bench/stringtree_opcount "$n" sorted "$op" \
    >"$out/ops.$tag" 2>"$out/log.$tag"
  local ops bytes summary events
  ops=$(cut -d' ' -f1 "$out/ops.$tag")
  bytes=$(sed -n 's/.*file \([0-9]*\) bytes.*/\1/p' "$out/ops.$tag")
  summary=$(grep -E "^(summary|totals):" "$out/cg.$tag" | head -1)
  events=$(grep -E "^events:" "$out/cg.$tag" | head -1)
  python3 - "$op" "$ops" "$events" "$summary" "$bytes" > "$out/$tag.json" <<'PY'
import json, sys
op, n = sys.argv[1], int(sys.argv[2])
names = sys.argv[3].split()[1:]
values = [int(v) for v in sys.argv[4].split()[1:]]
e = dict(zip(names, values))
row = {
    "op": op, "operations": n,
    "instructions_per_op": e["Ir"] / n,
    "d1_misses_per_op": (e.get("D1mr", 0) + e.get("D1mw", 0)) / n,
    "ll_misses_per_op": (e.get("DLmr", 0) + e.get("DLmw", 0) +
                         e.get("ILmr", 0)) / n}
if sys.argv[5]:  # a check of a file: its bytes too
    row["file_bytes"] = int(sys.argv[5])
    row["instructions_per_byte"] = e["Ir"] / int(sys.argv[5])
print(json.dumps(row))
PY
}

table() {
  python3 - "$@" <<'PY'
import json, sys
print("| op | N | instructions / op | D1 misses / op | misses past 512 KB / op |")
print("|---|---|---|---|---|")
rows = [json.load(open(path)) for path in sys.argv[1:]]
for r in rows:
    print(f"| {r['op']} | {r['operations']} | {r['instructions_per_op']:.0f} | "
          f"{r['d1_misses_per_op']:.1f} | {r['ll_misses_per_op']:.2f} |")
for r in rows:
    if "file_bytes" in r:
        print(f"{r['op']} {r['operations']}: {r['file_bytes']} bytes of file, "
              f"{r['instructions_per_byte']:.2f} instructions / byte")
PY
}

if [ -z "$results" ]; then
  files=()
  for n in ${@:-150000 1500000}; do
    count "$op" "$n"
    files+=("$out/$op.$n.json")
  done
  table "${files[@]}"
  exit 0
fi

runs=(route-tree:200000 route-snapshot:200000 route-absl:200000
  route-build-tree:20000 route-build-absl:20000
  zipf-tally:1000000 zipf-map:1000000 zipf-unordered:1000000
  zipf-absl:1000000 zipf-judysl:1000000
  fill-tally:150000 warm-fill-tally:150000 fill-judysl:150000
  warm-fill-judysl:150000 fill-judysl-get-ins:150000
  warm-fill-judysl-get-ins:150000
  fill-tally:1500000 warm-fill-tally:1500000 fill-judysl:1500000
  warm-fill-judysl:1500000)
# The counts do not depend on the machine's load: the runs go in parallel.
files=()
for run in "${runs[@]}"; do
  count "${run%%:*}" "${run##*:}" &
  files+=("$out/${run%%:*}.${run##*:}.json")
done
wait
python3 - bench/results/callgrind.json "${files[@]}" <<'PY'
import json, sys
rows = [json.load(open(p)) for p in sys.argv[2:]]
with open(sys.argv[1], "w") as f:
    json.dump({"cache": "D1 and I1 32 KB 8-way, LL 512 KB 8-way, 64-byte lines",
               "operations": rows}, f, indent=1)
    f.write("\n")
PY
table "${files[@]}" | tee bench/results/callgrind.md
echo "results in bench/results/callgrind.json and callgrind.md"
