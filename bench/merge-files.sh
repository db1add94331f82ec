#!/usr/bin/env bash
# `stringtree merge` of the files of four shards of a text against
# `stringtree build` of the whole text: the same bytes (cmp), the time of
# each (the best of RUNS), and peak memory: the largest resident set by
# /usr/bin/time -v, and its anonymous and file-backed parts (RssAnon and
# RssFile of /proc/PID/status, polled every 5 ms), since a merge's inputs
# are mapped and their pages count as resident while it reads them.
#
#   bench/merge-files.sh BUILD_DIR [WORDS [pairs]] [RUNS]
#
# The text is WORDS (4,000,000) words of a Zipf law over the system's word
# list (bench/ZipfText.cpp), one a line; with "pairs", two words a line, so
# that most lines are distinct. The shards are its four quarters by lines
# (split -n l/4), each built to a file first. Prints a Markdown table.
set -euo pipefail
build=$(cd "${1:?usage: bench/merge-files.sh BUILD_DIR [WORDS [pairs]] [RUNS]}" && pwd)
words=${2:-4000000}
shape=${3:-words}
runs=${4:-3}
tool=$build/tool/stringtree
zipf=$build/bench/stringtree_zipftext
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

if [ "$shape" = pairs ]; then
  "$zipf" "$words" | paste -d' ' - - >text.txt
else
  "$zipf" "$words" >text.txt
fi
split -n l/4 -d text.txt shard.
for s in shard.0?; do
  "$tool" build -q "$s" -o "$s.tree"
done

# Seconds and peak resident KB of one run, by /usr/bin/time -v.
timed() {
  /usr/bin/time -v "$@" 2>time.out >/dev/null
  awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0;
                for (i = 1; i <= n; i++) s = s * 60 + t[i]}
              /Maximum resident set size/ {kb = $2}
              END {printf "%.2f %d\n", s, kb}' time.out
}
# The best time of RUNS runs, with that run's peak.
best() {
  for _ in $(seq "$runs"); do
    timed "$@"
  done | sort -n | head -1
}
# The largest RssAnon and RssFile in KB while the command runs.
parts() {
  "$@" & local pid=$! anon=0 file=0 a f
  while kill -0 "$pid" 2>/dev/null; do
    read -r a f < <(awk '/^RssAnon/ {a = $2} /^RssFile/ {f = $2}
                         END {print a + 0, f + 0}' "/proc/$pid/status" \
                      2>/dev/null || echo "0 0")
    [ "$a" -gt "$anon" ] && anon=$a
    [ "$f" -gt "$file" ] && file=$f
    sleep 0.005
  done
  wait "$pid"
  echo "$anon $file"
}

build_run=(./stringtree build -q text.txt -o whole.tree)
merge_run=(./stringtree merge -q shard.00.tree shard.01.tree shard.02.tree
  shard.03.tree -o merged.tree)
ln -s "$tool" stringtree
read -r build_s build_kb < <(best "${build_run[@]}")
read -r merge_s merge_kb < <(best "${merge_run[@]}")
cmp whole.tree merged.tree
read -r build_anon build_file < <(parts "${build_run[@]}")
read -r merge_anon merge_file < <(parts "${merge_run[@]}")

strings=$("$tool" stats whole.tree | awk -F': ' '/^strings/ {print $2}')
inputs=$(stat -c %s shard.0?.tree | awk '{s += $1} END {print s}')
echo "text: $words words ($shape), $(stat -c %s text.txt) bytes;" \
  "$strings distinct strings; shard files $inputs bytes in all;" \
  "output $(stat -c %s whole.tree) bytes, the same from both (cmp)"
echo
echo "| command | seconds | peak RSS (time -v) | RssAnon | RssFile |"
echo "|---|---|---|---|---|"
echo "| build of the text | $build_s | $build_kb KB | $build_anon KB | $build_file KB |"
echo "| merge of the 4 shard files | $merge_s | $merge_kb KB | $merge_anon KB | $merge_file KB |"
awk -v b="$build_s" -v m="$merge_s" \
  'BEGIN {printf "\nmerge / build time: %.2f\n", m / b}'
