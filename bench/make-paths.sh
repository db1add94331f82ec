#!/usr/bin/env bash
# Writes a set of real paths for the snapshot benchmarks: one a line, sorted
# in byte order, without repeats, and prints how many on stderr.
#
#   bench/make-paths.sh OUT [GOAL]
#
# It takes, stopping after the first step that reaches GOAL paths (default
# 500000):
#   1. every path under /usr (files, folders and links, as find names them);
#   2. every path of the root file system (find / -xdev), but for folders
#      whose contents come and go: /tmp, /var/tmp, /var/cache, /var/log, /run
#      and this checkout, which changes with every build;
#   3. the members of the zip-format archives (.jar, .zip, .whl) among those
#      paths, each written ARCHIVE!/MEMBER as a Java class path names it.
# Paths holding a newline are left out. A small machine (a fresh container)
# gives fewer than GOAL: the file then holds all it found, and the
# benchmarks name their path set by its count. A few seconds on a full one.
set -euo pipefail
out=${1:?usage: bench/make-paths.sh OUT [GOAL]}
goal=${2:-500000}
here=$(cd "$(dirname "$0")/.." && pwd)
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() { wc -l <"$work/paths" | tr -d ' '; }
# Paths from find, with names holding a newline pruned.
walk() { find "$@" -name $'*\n*' -prune -o -print 2>/dev/null || true; }

walk /usr -xdev | sort -u >"$work/paths"
if [ "$(count)" -lt "$goal" ]; then
  walk / -xdev \( -path /tmp -o -path /var/tmp -o -path /var/cache \
    -o -path /var/log -o -path /run -o -path "$here" \) -prune -o -print |
    sort -u - "$work/paths" >"$work/more"
  mv "$work/more" "$work/paths"
fi
if [ "$(count)" -lt "$goal" ]; then
  python3 - "$work/paths" >"$work/members" <<'PY'
import os, sys, zipfile
out = sys.stdout.buffer
with open(sys.argv[1], "rb") as f:
    paths = f.read().split(b"\n")
for path in paths:
    if not path.endswith((b".jar", b".zip", b".whl")) or \
            os.path.islink(path) or not os.path.isfile(path):
        continue
    try:
        with zipfile.ZipFile(path.decode("utf-8", "surrogateescape")) as z:
            names = z.namelist()
    except Exception:  # not a readable zip file: it adds nothing
        continue
    for name in names:
        name = name.rstrip("/")
        if name and "\n" not in name:
            out.write(path + b"!/" +
                      name.encode("utf-8", "surrogateescape") + b"\n")
PY
  sort -u "$work/members" "$work/paths" >"$work/more"
  mv "$work/more" "$work/paths"
fi
mkdir -p "$(dirname "$out")"
mv "$work/paths" "$out.tmp.$$"
mv "$out.tmp.$$" "$out"
echo "$(wc -l <"$out" | tr -d ' ') paths in $out" >&2
