#!/usr/bin/env bash
# Shows that tests/readme-figures-check.py passes on sound figures and fails
# on each fault it is for: (a) a claims.md that its latest.json does not
# make, (b) a ratio in the README's prose that claims.md lacks, (c) results
# of a library more than one minor release older than the project. Works on
# copies of the results (bench/results/, or the folder named) in a scratch
# folder.
#
#   tests/readme-figures-check-test.sh [RESULTS_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
results=${1:-bench/results}
check=tests/readme-figures-check.py
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
passes=0

# expect pass|fail NAME README RESULTS
expect() {
  local want=$1 name=$2 readme=$3 folder=$4 got
  if python3 "$check" "$readme" "$folder" >"$scratch/out" 2>&1; then
    got=pass
  else
    got=fail
  fi
  if [ "$got" = "$want" ]; then
    passes=$((passes + 1))
    echo "ok: $name ($got)"
  else
    failures=$((failures + 1))
    echo "FAILED: $name: expected $want, got $got"
    cat "$scratch/out"
  fi
}

fresh() { # a copy of the committed results in $scratch/$1
  rm -rf "${scratch:?}/$1"
  mkdir -p "$scratch/$1"
  cp "$results/latest.json" "$results/claims.md" "$scratch/$1/"
  [ ! -f "$results/callgrind.json" ] ||
    cp "$results/callgrind.json" "$scratch/$1/"
}

# A README quoting one of the claims in prose, and a ratio no claim has
# only inside a code block and inline code.
quoted=$(grep -oE '[0-9]+\.[0-9]{2}x' "$results/claims.md" | head -1)
{
  echo "Routing costs $quoted of the peer's time."
  echo
  echo '```'
  echo "9.87x inside a code block is not prose"
  echo '```'
  echo "Inline \`9.87x\` is code too."
} > "$scratch/README.good.md"
fresh good
expect pass "sound figures" "$scratch/README.good.md" "$scratch/good"

# (a) claims.md edited by hand.
fresh edited
sed -i -E '0,/[0-9]+\.[0-9]{2}x/s//0.01x/' "$scratch/edited/claims.md"
expect fail "(a) claims.md not made from latest.json" \
  "$scratch/README.good.md" "$scratch/edited"

# (a) latest.json changed after claims.md was made.
fresh rerun
python3 - "$scratch/rerun/latest.json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
# The median rows are the figures (the rounds' own rows are kept beside).
for b in data["benchmarks"]:
    if b.get("aggregate_name") == "median" and \
            b["name"].startswith("route/"):
        b["items_per_second"] *= 1.5
        break
else:
    sys.exit("no route row to change")
json.dump(data, open(sys.argv[1], "w"))
PY
expect fail "(a) latest.json newer than claims.md" \
  "$scratch/README.good.md" "$scratch/rerun"

# (b) a ratio in prose that no claim has.
{ cat "$scratch/README.good.md"; echo "Counting costs 9.87x of the peer."; } \
  > "$scratch/README.bad.md"
fresh good
expect fail "(b) a README ratio not in claims.md" \
  "$scratch/README.bad.md" "$scratch/good"

# (c) results of an older library: one minor release back passes, two fail.
read -r major minor < <(sed -nE \
  's/^project\(StringTree VERSION ([0-9]+)\.([0-9]+).*/\1 \2/p' CMakeLists.txt)
for case in "$major.$((minor - 1)).0 pass" "$major.$((minor - 2)).0 fail" \
  "$((major - 1)).$minor.0 fail" "none fail"; do
  read -r version want <<<"$case"
  case $version in *-*) continue ;; esac # no release before x.0
  fresh "v$version"
  python3 - "$scratch/v$version/latest.json" "$version" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
if sys.argv[2] == "none":
    data["context"].pop("stringtree_version", None)
else:
    data["context"]["stringtree_version"] = sys.argv[2]
json.dump(data, open(sys.argv[1], "w"))
PY
  # The version is in claims.md's heading: remake it, so that only (c)
  # can fail.
  python3 bench/claims.py "$scratch/v$version/latest.json"
  expect "$want" "(c) results made by library $version" \
    "$scratch/README.good.md" "$scratch/v$version"
done

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
