#!/usr/bin/env bash
# Runs the whole program under valgrind's memcheck in a temporary folder
# whose readme.txt holds the licence texts of a Debian machine. Fails on any
# memory error and on any byte definitely or indirectly lost.
set -euo pipefail
program=$(realpath "${1:?usage: valgrind-full-run.sh PROGRAM}")
if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed: the full run under memcheck is skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
find -L /usr/share/common-licenses -maxdepth 1 -type f -print0 |
  sort -z | xargs -0 cat > "$work/readme.txt"
echo "word file: $(wc -c < "$work/readme.txt") bytes"
cd "$work"
valgrind --error-exitcode=1 --leak-check=full \
  --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
  "$program" > out.txt 2> valgrind.txt || { cat valgrind.txt; exit 1; }
grep -E "ERROR SUMMARY|in use at exit|total heap usage" valgrind.txt
if grep -qE "^(Find\(\) |Case insensitive search for )" out.txt; then
  echo "the program reported failed searches:" >&2
  grep -E "^(Find\(\) |Case insensitive search for )" out.txt >&2
  exit 1
fi
grep -q "in use at exit: 0 bytes in 0 blocks" valgrind.txt
