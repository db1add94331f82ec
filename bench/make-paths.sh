#!/usr/bin/env bash
# Writes the file names under /usr, one a line and each once, for the
# benchmark suite's path searches (PathList in bench/Workloads.cpp).
#
#   bench/make-paths.sh [OUT]     (default build/paths.txt)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/paths.txt}
mkdir -p "$(dirname "$out")"
find /usr -xdev \( -type f -o -type l \) -print 2>/dev/null |
  LC_ALL=C sort -u > "$out"
echo "$(wc -l < "$out") paths, $(($(wc -c < "$out") / $(wc -l < "$out") - 1)) bytes on average, in $out"
