#!/usr/bin/env bash
# Shows that processes mapping one tree file share its pages: builds a file
# of path-like keys, starts N readers that each look up every key through
# `stringtree find FILE -` and then wait for more input, and prints, for each
# reader, the resident and proportional memory of its mapping of the file
# (from /proc/PID/smaps) and of the whole process (/proc/PID/smaps_rollup).
#
#   bench/shared-pages.sh [--tool PATH] [--readers N] [--keys N]
set -euo pipefail
cd "$(dirname "$0")/.."
tool=build/default/tool/stringtree
readers=8
keys=1000000
while [ $# -gt 0 ]; do
  case "$1" in
  --tool) tool=$2; shift 2 ;;
  --readers) readers=$2; shift 2 ;;
  --keys) keys=$2; shift 2 ;;
  *) echo "usage: $0 [--tool PATH] [--readers N] [--keys N]" >&2; exit 2 ;;
  esac
done
[ -x "$tool" ] || {
  echo "$0: no tool at $tool (cmake --build --preset default)" >&2
  exit 1
}

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Keys like paths: folders and a numbered name.
awk -v n="$keys" 'BEGIN { for (i = 0; i < n; i++)
  printf "/srv/data/%03d/%02d/item-%d.txt\n", i % 997, i % 89, i }' \
  >"$work/keys"
"$tool" build "$work/keys" -o "$work/keys.tree"
file_kb=$(($(stat -c %s "$work/keys.tree") / 1024))

# Each reader answers every key; its input stays open, so it then waits.
for ((r = 0; r < readers; r++)); do
  mkfifo "$work/in$r"
  "$tool" find "$work/keys.tree" - <"$work/in$r" >/dev/null &
  pids+=($!)
  exec {input}>"$work/in$r"
  cat "$work/keys" >&"$input"
done
sleep 1

# Field (in KB) of the mapping of the tree file in smaps, or of the process.
mapped() {
  awk -v f="$work/keys.tree" -v k="$1:" '
    $NF == f { on = 1; next } /^[0-9a-f]+-[0-9a-f]+ / { on = 0 }
    on && $1 == k { print $2 }' "/proc/$2/smaps"
}
process() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$2/smaps_rollup"; }

printf "tree file: %d KB, %d keys, %d readers\n" "$file_kb" "$keys" "$readers"
printf "%-7s %14s %14s %16s %16s\n" reader "file Rss KB" "file Pss KB" \
  "process Rss KB" "process Pss KB"
sum_file_rss=0 sum_file_pss=0 sum_rss=0 sum_pss=0
for ((r = 0; r < readers; r++)); do
  pid=${pids[$r]}
  file_rss=$(mapped Rss "$pid") file_pss=$(mapped Pss "$pid")
  rss=$(process Rss "$pid") pss=$(process Pss "$pid")
  printf "%-7s %14d %14d %16d %16d\n" "$r" "$file_rss" "$file_pss" "$rss" "$pss"
  sum_file_rss=$((sum_file_rss + file_rss)) sum_file_pss=$((sum_file_pss + file_pss))
  sum_rss=$((sum_rss + rss)) sum_pss=$((sum_pss + pss))
done
printf "%-7s %14d %14d %16d %16d\n" all "$sum_file_rss" "$sum_file_pss" \
  "$sum_rss" "$sum_pss"
echo "(Pss shares each page among the processes that map it: the file's Pss"
echo " adds up to one copy of the file, however many readers there are.)"
