#!/usr/bin/env bash
# Checks that every C++ file of the repository (not the .h.in templates,
# whose @NAME@ fields it would split) is laid out as .clang-format
# says, with Debian's clang-format 14 (other versions lay some code out
# differently). Prints the places that differ; exit 1 if any. With --fix,
# reformats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14
if ! command -v "$format" >/dev/null; then
  format=clang-format
fi
if ! "$format" --version | grep -q 'version 14\.'; then
  echo "format-check: needs clang-format 14 (apt-get install clang-format-14)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files '*.h' '*.cpp' | grep -v '^fuzz/corpus/')
if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
if ! "$format" --dry-run --Werror "${files[@]}"; then
  echo "format-check: run tests/format-check.sh --fix" >&2
  exit 1
fi
echo "format holds in ${#files[@]} files"
