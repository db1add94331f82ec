#!/usr/bin/env bash
# Times `stringtree build` at -j 1, 2, 4 and 8 (and 12, past the default's
# cap) on a Zipf text, beside `sort | uniq -c` on 8 threads, with hyperfine
# (3 runs each after a warm-up; the medians), then the peak RSS of one run
# of each with /usr/bin/time -v: the figures of
# bench/results/parallel-build.md.
#
#   bench/parallel-build.sh [TOOL] [WORDS] [K]
#
# TOOL defaults to build/default/tool/stringtree, WORDS to 10000000; the
# text is bench's stringtree_zipftext WORDS [K] (beside TOOL's build: K
# distinct random strings instead of the word list). The text and the
# trees go to a temporary folder, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(realpath "${1:-build/default/tool/stringtree}")
words=${2:-10000000}
shift $(($# < 2 ? $# : 2))
command -v hyperfine >/dev/null || {
  echo "parallel-build.sh: needs hyperfine (apt-get install hyperfine)" >&2
  exit 2
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
zipftext=$(dirname "$tool")/../bench/stringtree_zipftext
"$zipftext" "$words" "$@" >"$work/text"
echo "text: $words words, $(wc -c <"$work/text") bytes," \
  "$(LC_ALL=C sort -u -S 1G --parallel=8 "$work/text" | wc -l) distinct;" \
  "nproc $(nproc)"
"$tool" build "$work/text" -j 1 -q -o "$work/one.tree"
for jobs in 2 4 8 12; do
  "$tool" build "$work/text" -j "$jobs" -q -o "$work/many.tree"
  cmp "$work/one.tree" "$work/many.tree"
done
commands=() named=()
for jobs in 1 2 4 8 12; do
  commands+=("$tool build $work/text -j $jobs -q -o $work/j$jobs.tree")
  named+=(-n "build -j $jobs" "${commands[-1]}")
done
commands+=("LC_ALL=C sort -S 1G --parallel=8 $work/text | uniq -c >$work/sort.txt")
named+=(-n "sort --parallel=8 | uniq -c" "${commands[-1]}")
hyperfine --warmup 1 --runs 3 --export-json "$work/times.json" \
  "${named[@]}" >&2
/usr/bin/python3 - "$work/times.json" <<'EOF'
import json, sys
rows = json.load(open(sys.argv[1]))["results"]
one = rows[0]["median"]
for row in rows:
    print("%-28s %6.3f s  %5.2fx" % (row["command"], row["median"],
                                      one / row["median"]))
EOF
for ((i = 0; i < ${#commands[@]}; i++)); do
  /usr/bin/time -f "%M KB peak RSS: ${named[3 * i + 1]}" \
    bash -c "${commands[i]}" 2>&1 | tail -1
done
