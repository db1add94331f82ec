#!/usr/bin/env bash
# Counting a large text: `stringtree build` on the default jobs, on 1 and 8
# threads and under --memory 256M, beside `sort | uniq -c` on 8 threads;
# then the text's four shards built apart and merged with `stringtree
# merge` (on the default jobs and on one thread). hyperfine times each (3 runs; the medians and ranges), then one
# more run of each under /usr/bin/time gives its peak RSS. Every file is
# checked to be the bytes of the -j 1 build (cmp), and its counts those of
# uniq -c. The figures of bench/results/scale-count.md.
#
#   bench/scale-count.sh [TOOL] [WORDS] [K]
#
# TOOL defaults to build/default/tool/stringtree; the text is bench's
# stringtree_zipftext WORDS K (40000000 words over 20000000 random strings
# by default, a Zipf law with a fixed seed). The text and the trees go to a
# temporary folder (TMPDIR), removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(realpath "${1:-build/default/tool/stringtree}")
words=${2:-40000000}
distinct=${3:-20000000}
command -v hyperfine >/dev/null || {
  echo "scale-count.sh: needs hyperfine (apt-get install hyperfine)" >&2
  exit 2
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$(dirname "$tool")/../bench/stringtree_zipftext" "$words" "$distinct" \
  >"$work/text"
echo "text: $words words over $distinct random strings, $(wc -c \
  <"$work/text") bytes; nproc $(nproc); $(free -g | awk '/Mem/ {print $2}') GiB"
split -n l/4 -d "$work/text" "$work/shard."
for shard in "$work"/shard.0?; do
  "$tool" build -q "$shard" -o "$shard.tree"
done
sort_uniq="LC_ALL=C sort -S 1G --parallel=8 $work/text | uniq -c >$work/uniq.txt"
names=(build "build -j 1" "build -j 8" "build --memory 256M"
  "sort --parallel=8 | uniq -c" "merge of 4 shards" "merge -j 1 of 4 shards")
commands=("$tool build -q $work/text -o $work/default.tree"
  "$tool build -q -j 1 $work/text -o $work/one.tree"
  "$tool build -q -j 8 $work/text -o $work/eight.tree"
  "$tool build -q --memory 256M $work/text -o $work/bounded.tree"
  "$sort_uniq"
  "$tool merge -q $work/shard.0?.tree -o $work/merged.tree"
  "$tool merge -q -j 1 $work/shard.0?.tree -o $work/merged1.tree")
named=()
for ((i = 0; i < ${#names[@]}; i++)); do
  named+=(-n "${names[i]}" "${commands[i]}")
done
hyperfine --runs 3 --export-json "$work/times.json" "${named[@]}" >&2
for file in default eight bounded merged merged1; do
  cmp "$work/one.tree" "$work/$file.tree"
done
echo "every file the bytes of build -j 1"
"$tool" dump "$work/one.tree" --format tsv |
  awk -F'\t' '{print $2 "\t" $1}' >"$work/counts.txt"
awk '{n = $1; sub(/^ *[0-9]+ /, ""); print n "\t" $0}' "$work/uniq.txt" |
  cmp - "$work/counts.txt"
echo "counts those of uniq -c"
/usr/bin/python3 - "$work/times.json" <<'PY'
import json, sys
rows = json.load(open(sys.argv[1]))["results"]
sort = next(r for r in rows if r["command"].startswith("sort"))
one = next(r for r in rows if r["command"] == "build -j 1")
whole = next(r for r in rows if r["command"] == "build")
for row in rows:
    times = sorted(row["times"])
    print("%-28s median %6.2f s (%.2f-%.2f)  %5.2fx sort  %5.2fx -j 1  "
          "%5.2fx build" % (row["command"], row["median"], times[0],
                            times[-1], row["median"] / sort["median"],
                            row["median"] / one["median"],
                            row["median"] / whole["median"]))
PY
for ((i = 0; i < ${#names[@]}; i++)); do
  /usr/bin/time -f "%M KB peak RSS: ${names[i]}" bash -c "${commands[i]}" \
    2>&1 | tail -1
done
