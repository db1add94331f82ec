#!/usr/bin/env bash
# Checks the include rule between the library's folders:
#
#   support/  includes nothing of the project but support/
#   search/   support/ and search/: the searches know no node layout
#   core/     support/, search/, core/ and the node record StringTreeNode.h
#   file/     support/, search/, file/ and FormatError.h
#
# Only the public headers and the public classes' files in tree/ itself join
# core/ and file/. Prints every include that breaks the rule; exit 1 if any.
set -euo pipefail
cd "$(dirname "$0")/../tree"

declare -A allowed=(
  [support]='^tree/support/'
  [search]='^tree/(support|search)/'
  [core]='^tree/(support|search|core)/|^tree/StringTreeNode\.h$'
  [file]='^tree/(support|search|file)/|^tree/FormatError\.h$'
)
faults=0
for folder in "${!allowed[@]}"; do
  while IFS= read -r file; do
    while IFS=: read -r line included; do
      if ! [[ $included =~ ${allowed[$folder]} ]]; then
        echo "tree/$file:$line: includes \"$included\", outside what $folder/ may include" >&2
        faults=$((faults + 1))
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
      sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/' || true)
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
done
if [ "$faults" -ne 0 ]; then
  echo "$faults include(s) break the rule between tree/ folders" >&2
  exit 1
fi
echo "include rule holds"
