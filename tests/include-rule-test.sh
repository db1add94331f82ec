#!/usr/bin/env bash
# Shows that tests/include-rule.sh passes on a small project that keeps the
# include rule and fails on each way of breaking it: an include between
# tree/'s folders the rule forbids (in quotes, in angle brackets, relative),
# a public or installed detail header that includes a header not installed
# (listed in a PRIVATE file set, or in a set install() leaves out), an
# include in a header core/ or file/ may include, a header at tree/'s top
# that is not installed, a folder of tree/ without a rule, and an include of
# a detail header, installed or not, by driver/, tool/, examples/ or
# python/src/. Each fault is made alone in a copy of the small project, and
# the check must name its file and line.
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/include-rule.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# put FILE LINE...: writes the lines as the file, below $scratch/base.
put() {
  local file=$scratch/base/$1
  shift
  mkdir -p "$(dirname "$file")"
  printf '%s\n' "$@" >"$file"
}

mkdir -p "$scratch/base/tree"
cat >"$scratch/base/tree/CMakeLists.txt" <<'CMAKE'
add_library(lib Lib.cpp core/Core.cpp)
set(generated_dir ${CMAKE_CURRENT_BINARY_DIR}/include)
target_sources(lib PUBLIC
  FILE_SET generated TYPE HEADERS BASE_DIRS ${generated_dir}
  FILES ${generated_dir}/tree/Version.h)
# The installed headers (core/Private.h is not one).
target_sources(lib PUBLIC
  FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}
  FILES
    Lib.h
    FormatError.h
    core/Core.h
    support/Small.h)
target_sources(lib PRIVATE
  FILE_SET private_headers TYPE HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}
  FILES core/Private.h)
target_sources(lib PUBLIC
  FILE_SET unshipped TYPE HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}
  FILES file/Unshipped.h)
install(TARGETS lib
  FILE_SET HEADERS DESTINATION include
  FILE_SET generated DESTINATION include)
CMAKE
put tree/Lib.h '#include <tree/core/Core.h>' \
  '#include "tree/support/Small.h"' '#include <vector>'
put tree/Version.h.in '#define VERSION "@PROJECT_VERSION@"'
put tree/FormatError.h '#include <stdexcept>'
put tree/Lib.cpp '#include "tree/Lib.h"' '#include "tree/core/Private.h"' \
  '#include "tree/file/Reader.h"'
put tree/support/Small.h '#include <cstddef>'
put tree/search/Walk.h '#include "tree/support/Small.h"'
put tree/core/Core.h '#include "tree/support/Small.h"'
put tree/core/Private.h '#include <tree/search/Walk.h>'
put tree/core/Core.cpp '#include "tree/core/Core.h"' '#include "Private.h"' \
  '#include "../search/Walk.h"'
put tree/file/Reader.h '#include "tree/FormatError.h"' \
  '#include <tree/search/Walk.h>'
put tree/file/Unshipped.h '#include "tree/file/Reader.h"'
put driver/Local.h '#include "tree/Lib.h"'
put driver/main.cpp '#include "driver/Local.h"' '#include "tree/Version.h"'
put tool/main.cpp '#include <tree/Lib.h>' '#include <tree/FormatError.h>'
put examples/demo/main.cpp '#include <tree/Lib.h>'
put python/src/Local.h '#include "tree/Lib.h"'
put python/src/Module.cpp '#include "Local.h"'

if bash "$check" "$scratch/base" >"$scratch/out" 2>&1; then
  echo "ok: the small project keeps the rule"
else
  failures=$((failures + 1))
  echo "FAILED: the check fails on the small project that keeps the rule"
  cat "$scratch/out"
fi

# expect NAME FILE LINE PHRASE: in a fresh copy of the small project, adds
# LINE to FILE (making it if it is missing) and runs the check, which must
# fail with one fault, at that file and line (for a LINE that is no include,
# at the file), saying PHRASE.
expect() {
  local name=$1 file=$2 text=$3 phrase=$4 where faults
  rm -rf "$scratch/case"
  cp -R "$scratch/base" "$scratch/case"
  mkdir -p "$(dirname "$scratch/case/$file")"
  echo "$text" >>"$scratch/case/$file"
  where=$file
  [[ $text != '#include'* ]] ||
    where="$file:$(grep -c '' "$scratch/case/$file")"
  if bash "$check" "$scratch/case" >"$scratch/out" 2>&1; then
    failures=$((failures + 1))
    echo "FAILED: $name: the check passes"
    return
  fi
  faults=$(grep -E '^[^ ]+: ' "$scratch/out" || true)
  if [[ $faults == "$where: "*"$phrase"* && $faults != *$'\n'* ]]; then
    echo "ok: $name: $faults"
  else
    failures=$((failures + 1))
    echo "FAILED: $name: expected one fault at $where saying \"$phrase\", got:"
    cat "$scratch/out"
  fi
}

expect "a search includes core/ in angle brackets" tree/search/Walk.h \
  '#include <tree/core/Core.h>' 'outside what search/ may include'
expect "core/ includes file/ in quotes" tree/core/Private.h \
  '#include "tree/file/Reader.h"' 'outside what core/ may include'
expect "core/ includes file/ by a relative path" tree/core/Core.cpp \
  '#include "../file/Reader.h"' '(tree/file/Reader.h), outside what core/'
expect "support/ includes search/ by a path with a .. step" tree/support/Bits.h \
  '#include <tree/search/../search/Walk.h>' \
  '(tree/search/Walk.h), outside what support/ may include'
expect "a public header includes a header of a PRIVATE set" tree/Lib.h \
  '#include "tree/core/Private.h"' 'which is not installed'
expect "a public header includes a set install() leaves out" tree/Lib.h \
  '#include <tree/file/Unshipped.h>' 'which is not installed'
expect "an installed detail header includes one beside it, not installed" \
  tree/core/Core.h '#include "Private.h"' \
  '"Private.h" (tree/core/Private.h), which is not installed'
expect "a header file/ may include includes support/" tree/FormatError.h \
  '#include <tree/support/Small.h>' 'FormatError.h includes nothing'
expect "a header at tree/'s top that is not installed" tree/Extra.h \
  '// included by nothing' 'does not install it'
expect "a folder of tree/ without a rule" tree/extra/Thing.h \
  '// includes nothing' 'tree/extra/ has no include rule'
expect "driver/ includes a header that is not installed" driver/main.cpp \
  '#include "tree/search/Walk.h"' 'driver/ includes only the public headers'
expect "driver/ includes an installed detail header" driver/Local.h \
  '#include "tree/support/Small.h"' 'driver/ includes only the public'
expect "driver/ includes tree/ by a relative path" driver/main.cpp \
  '#include "../tree/core/Core.h"' '(tree/core/Core.h): driver/ includes only'
expect "tool/ includes a detail header in angle brackets" tool/main.cpp \
  '#include <tree/search/Walk.h>' 'tool/ includes only the public headers'
expect "an example includes an installed detail header" \
  examples/demo/main.cpp '#include <tree/core/Core.h>' \
  'examples/ includes only the public headers'
expect "the Python binding includes a detail header" python/src/Module.cpp \
  '#include "tree/core/Private.h"' 'python/src/ includes only the public'

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) of the include rule's check went wrong" >&2
  exit 1
fi
echo "the include rule's check passes the sound project and fails each fault"
