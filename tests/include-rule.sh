#!/usr/bin/env bash
# Checks the include rule: which of the project's C++ files may include which
# of the library's headers. Every include of a header of tree/ counts, in
# quotes or angle brackets, by its path from the top ("tree/core/X.h") or
# relative to the including file ("../file/X.h", "X.h" beside it).
#
# The installed headers are the HEADERS file sets that tree/CMakeLists.txt
# installs, each named by its path below its base folder: the public headers
# at tree/'s top (StringTree.h and the others, the generated
# StringTreeVersion.h too) and the detail headers of the folders that the
# public ones include. The list is read from there, never held here; every
# set goes to the one include folder, so its path there is its include name.
#
# tree/, by folder:
#
#   support/  support/ only
#   search/   support/ and search/: the searches know no node layout
#   core/     support/, search/ and core/
#   file/     support/, search/, file/ and FormatError.h
#   tree/     the public classes' .cpp files: all of tree/; only they and the
#             public headers join core/ and file/
#
# A folder of tree/ without a line above breaks the rule, until it gets one.
# Every header at tree/'s top is a public header and is installed. An
# installed header, public or detail, includes only installed headers (a
# detail one keeps its folder's rule too), so the install compiles as it
# stands. FormatError.h, which file/ may include, includes nothing of the
# project, so file/ reaches nothing else through it.
#
# The programs and the binding, driver/, tool/, examples/ and python/src/,
# are built as the library's users build: they include only the public
# headers, the installed ones at tree/'s top, never a detail header. (The
# tests, the fuzzers and the benchmarks are not checked: they reach into
# the folders.)
#
#   tests/include-rule.sh [ROOT]
#
# ROOT is the project's folder, by default the one above tests/.
# Prints every include that breaks the rule; exit 1 if any.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)

declare -A allowed=(
  [support]='^tree/support/'
  [search]='^tree/(support|search)/'
  [core]='^tree/(support|search|core)/'
  [file]='^tree/(support|search|file)/|^tree/FormatError\.h$'
)
declare -A leaf=([tree/FormatError.h]=1)
programs=(driver tool examples python/src)

# The include names of the installed headers, one a line, from the
# target_sources() and install() calls of tree/CMakeLists.txt: the files of
# each HEADERS file set, not PRIVATE, that an install(TARGETS) names, below
# the set's base folders (by default tree/ itself). A file below none of them
# is printed as "!file".
installed_headers() {
  awk '
    # "@" stands for the project folder.
    function place(path) {
      gsub(/"/, "", path)
      gsub(/[$][{](PROJECT_SOURCE_DIR|CMAKE_SOURCE_DIR)[}]/, "@", path)
      gsub(/[$][{]CMAKE_CURRENT_SOURCE_DIR[}]/, "@/tree", path)
      if (path !~ /^[@$\/]/) path = "@/tree/" path
      while (sub(/\/[^\/.][^\/]*\/\.\.(\/|$)/, "/", path)) {}
      sub(/\/$/, "", path)
      return path
    }
    function finish(   i, j, name) {
      if (set != "" && type == "HEADERS" && visibility != "PRIVATE") {
        if (bases == 0) base[++bases] = "@/tree"
        for (i = 1; i <= count; i++) {
          name = "!" file[i]
          for (j = 1; j <= bases; j++)
            if (index(file[i], base[j] "/") == 1) {
              name = substr(file[i], length(base[j]) + 2)
              break
            }
          listed[set, name] = 1
        }
      }
      set = ""; type = ""; bases = 0; count = 0
    }
    function sources(args,   word, n, i, target) {
      n = split(args, word, /[ \t]+/)
      target = ""; visibility = ""; mode = ""
      for (i = 1; i <= n; i++) {
        if (word[i] == "") continue
        if (target == "") { target = word[i]; continue }
        if (word[i] ~ /^(PUBLIC|PRIVATE|INTERFACE)$/) {
          finish(); visibility = word[i]; mode = ""
        } else if (word[i] == "FILE_SET") {
          finish(); mode = "name"
        } else if (mode == "name") {
          set = word[i]; type = set == "HEADERS" ? "HEADERS" : ""; mode = ""
        } else if (word[i] == "TYPE" || word[i] == "BASE_DIRS" ||
                   word[i] == "FILES") {
          mode = word[i]
        } else if (mode == "TYPE") {
          type = word[i]; mode = ""
        } else if (mode == "BASE_DIRS") {
          base[++bases] = place(word[i])
        } else if (mode == "FILES" && set != "") {
          file[++count] = place(word[i])
        }
      }
      finish()
    }
    { sub(/#.*/, ""); text = text " " $0 }
    END {
      call = "(^|[^A-Za-z0-9_])(target_sources|install)[ \t]*[(]"
      while (match(text, call)) {
        head = substr(text, RSTART, RLENGTH)
        text = substr(text, RSTART + RLENGTH)
        end = index(text, ")")
        if (end == 0) end = length(text) + 1
        args = substr(text, 1, end - 1)
        text = substr(text, end + 1)
        if (head ~ /install/) {
          n = split(args, word, /[ \t]+/)
          if (args ~ /^[ \t]*TARGETS[ \t]/)
            for (i = 1; i < n; i++)
              if (word[i] == "FILE_SET") shipped[word[i + 1]] = 1
        } else {
          sources(args)
        }
      }
      for (key in listed) {
        split(key, part, SUBSEP)
        if (part[1] in shipped) print part[2]
      }
    }
  ' "$root/tree/CMakeLists.txt" | sort -u
}

declare -A installed=()
while IFS= read -r header; do
  if [[ $header == '!'* ]]; then
    echo "tree/CMakeLists.txt: installs ${header#!}, below none of its" \
      "file set's base folders" >&2
    exit 1
  fi
  installed[$header]=1
done < <(installed_headers)
if [ "${#installed[@]}" -eq 0 ]; then
  echo "tree/CMakeLists.txt: no installed headers found" >&2
  exit 1
fi

# Sets target (the caller's) to the path, without "." and ".." steps.
normalise() {
  local IFS=/ part
  local -a parts out=()
  read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    case $part in
      '' | .) ;;
      ..)
        if [ "${#out[@]}" -gt 0 ] && [ "${out[-1]}" != .. ]; then
          unset 'out[-1]'
        else
          out+=(..)
        fi
        ;;
      *) out+=("$part") ;;
    esac
  done
  target="${out[*]}"
}

faults=0
fault() {
  echo "$*" >&2
  faults=$((faults + 1))
}

include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]*)[>"]'
# Checks the includes of one file, by its path from the project folder.
check() {
  local file=$1 name=$1 dir=${1%/*} rule="" folder="" program=""
  local line text delimiter included shown target
  [[ $name != *.h.in ]] || name=${name%.in}
  case $name in
    tree/*/*)
      folder=${file#tree/}
      folder=${folder%%/*}
      if [ -n "${allowed[$folder]+set}" ]; then
        rule=${allowed[$folder]}
      else
        fault "$file: tree/$folder/ has no include rule in tests/include-rule.sh"
      fi
      ;;
    tree/*.h)
      if [ -z "${installed[$name]+set}" ]; then
        fault "$file: a header at tree/'s top is public, but" \
          "tree/CMakeLists.txt does not install it"
      fi
      ;;
    tree/*) ;;
    *)
      for program in "${programs[@]}"; do
        [[ $file != "$program"/* ]] || break
      done
      ;;
  esac
  while IFS=: read -r line text; do
    [[ $text =~ $include_re ]] || continue
    delimiter=${BASH_REMATCH[1]}
    included=${BASH_REMATCH[2]}
    if [[ $included == ./* || $included == ../* ]] ||
      { [ "$delimiter" = '"' ] && [ -e "$root/$dir/$included" ]; }; then
      normalise "$dir/$included"
    else
      normalise "$included"
    fi
    [[ $target == tree/* ]] || continue
    shown="\"$included\""
    [ "$delimiter" = '"' ] || shown="<$included>"
    [ "$target" = "$included" ] || shown="$shown ($target)"
    if [ -n "$program" ]; then
      if [[ $target == tree/*/* ]] || [ -z "${installed[$target]+set}" ]; then
        fault "$file:$line: includes $shown: $program/ includes only the" \
          "public headers, the installed ones at tree/'s top"
      fi
      continue
    fi
    if [ -n "$rule" ] && ! [[ $target =~ $rule ]]; then
      fault "$file:$line: includes $shown, outside what $folder/ may include"
    fi
    if [ -n "${leaf[$name]+set}" ]; then
      fault "$file:$line: includes $shown, but ${name#tree/} includes" \
        "nothing of the project: core/ or file/ include it"
    elif [ -n "${installed[$name]+set}" ] && [ -z "${installed[$target]+set}" ]; then
      fault "$file:$line: includes $shown, which is not installed: an" \
        "installed header includes only installed headers"
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include' "$root/$file" || true)
}

folders=()
for folder in tree "${programs[@]}"; do
  [ ! -d "$root/$folder" ] || folders+=("$folder")
done
while IFS= read -r file; do
  check "${file#"$root"/}"
done < <(find "${folders[@]/#/$root/}" -type f \( -name '*.h' -o -name '*.hpp' \
  -o -name '*.cpp' -o -name '*.cc' -o -name '*.h.in' \) | sort)

if [ "$faults" -ne 0 ]; then
  echo "$faults include(s) break the include rule" >&2
  exit 1
fi
echo "include rule holds: ${#installed[@]} installed headers"
