#!/usr/bin/env bash
# Checks the library as a package on a configure that cannot find GoogleTest
# or Google Benchmark: built and installed alone with BUILD_TESTING=OFF and no
# build type (so Release: optimised, assertions off), used through
# find_package (the examples), through pkg-config, and through
# add_subdirectory. Only the public headers, and the implementation headers
# they include, may be installed: no test access or checker. The version
# header, the CMake package and the .pc file give the project's version, and
# nothing asks for a thread library (a program that saves on threads links
# without one). The stringtree tool is installed and
# gives the same version; a project that adds the library does not build it.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
no_test_tools=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
warnings="-Wall -Wextra -Wpedantic -Werror"

fail() { echo "package check: $*" >&2; exit 1; }

echo "--- library alone, without test tools or a build type"
cmake -S "$repo" -B "$work/build" -G Ninja -DBUILD_TESTING=OFF \
  "${no_test_tools[@]}" >"$work/configure.out"
grep CMAKE_BUILD_TYPE "$work/configure.out" || true
grep -q "No CMAKE_BUILD_TYPE given: building Release" "$work/configure.out" ||
  fail "the configure does not say it builds Release"
cmake --build "$work/build"
compiles=$(ninja -C "$work/build" -t commands stringtree | grep -- " -c ")
[ -n "$compiles" ] || fail "no compile commands for the library"
if grep -v -e " -O[1-3s] " <<<"$compiles" | grep -q . ||
  grep -v -e " -DNDEBUG " <<<"$compiles" | grep -q .; then
  fail "a compile without -O or -DNDEBUG: $compiles"
fi
echo "every library compile has -O and -DNDEBUG"
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
include_dir="$work/prefix/include/stringtree"

echo "--- installed headers: exactly what the public ones include"
installed=$(cd "$include_dir" && find . -type f | sed 's|^\./||' | sort)
echo "$installed"
public=("$repo/tree/StringTree.h" "$repo/tree/StringTreeSnapshot.h"
  "$repo/tree/StringTreeEntry.h" "$repo/tree/FormatError.h"
  "$repo/tree/SaveOptions.h" "$repo/tree/SpilledRuns.h"
  "$work/build/tree/include/tree/StringTreeVersion.h")
needed=$(c++ -std=c++17 -x c++ -MM -I "$repo" -I "$work/build/tree/include" \
  "${public[@]}" | tr ' \\' '\n\n' | grep '\.h$' |
  sed -e "s|^$repo/||" -e "s|^$work/build/tree/include/||" | sort -u)
[ "$installed" = "$needed" ] ||
  fail "installed headers differ from what the public headers include:
$(diff <(echo "$needed") <(echo "$installed"))"
for header in $installed; do
  echo "#include <$header>" |
    c++ -std=c++17 $warnings -fsyntax-only -I "$include_dir" -x c++ - ||
    fail "$header does not compile on its own against the install"
done

echo "--- no thread library asked for"
pc_file=$(find "$work/prefix" -name stringtree.pc)
cat "$pc_file"
! grep -q pthread "$pc_file" || fail "stringtree.pc asks for -pthread"
! grep -rq -i "threads" "$work/prefix/lib/cmake/StringTree" ||
  fail "the CMake package asks for Threads"
# Saving on several threads uses the C library's threads (in libc since
# glibc 2.34): a program that saves so links with the package's flags
# alone, no -pthread.
cat >"$work/threads.cpp" <<'CPP'
#include <tree/StringTree.h>
#include <sstream>
int main() {
  CStringTree tree;
  for (int i = 0; i < 100000; ++i) tree.Add(std::to_string(i * 7919));
  std::ostringstream one, four;
  tree.Save(one);
  tree.Save(four, stringtree::SaveOptions{4});
  return one.str() == four.str() ? 0 : 1;
}
CPP
# shellcheck disable=SC2046
c++ -std=c++17 $warnings "$work/threads.cpp" -o "$work/threads" \
  $(PKG_CONFIG_PATH=$(dirname "$pc_file") pkg-config --cflags --libs \
    stringtree) ||
  fail "a program saving on threads does not link without -pthread"
"$work/threads" || fail "saving on 4 threads wrote other bytes"

echo "--- version: header, find_package and pkg-config agree"
version=$(sed -n 's/^project(StringTree VERSION \([0-9.]*\) .*/\1/p' \
  "$repo/CMakeLists.txt")
[ -n "$version" ] || fail "no version in project()"
mkdir -p "$work/version"
cat > "$work/version/version.cpp" <<'CPP'
#include <tree/StringTreeVersion.h>
#include <cstdio>
int main() {
  std::printf("%d.%d.%d %s\n", STRINGTREE_VERSION_MAJOR,
              STRINGTREE_VERSION_MINOR, STRINGTREE_VERSION_PATCH,
              STRINGTREE_VERSION_STRING);
  return 0;
}
CPP
cat > "$work/version/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(Version LANGUAGES CXX)
find_package(StringTree $version EXACT REQUIRED)
message(STATUS "StringTree_VERSION=\${StringTree_VERSION}")
add_executable(version version.cpp)
target_link_libraries(version PRIVATE StringTree::stringtree)
CMAKE
cmake -S "$work/version" -B "$work/version/build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_CXX_FLAGS="$warnings" \
  >"$work/version.out" || fail "find_package(StringTree $version EXACT) failed"
grep -q "StringTree_VERSION=$version\$" "$work/version.out" ||
  fail "find_package gave another version"
cmake --build "$work/version/build" >/dev/null
[ "$("$work/version/build/version")" = "$version $version" ] ||
  fail "the version macros say $("$work/version/build/version"), not $version"
[ "$(PKG_CONFIG_PATH=$(dirname "$pc_file") pkg-config --modversion \
  stringtree)" = "$version" ] || fail "stringtree.pc has another version"
next_major=$(( ${version%%.*} + 1 ))
sed -i "s/find_package(StringTree $version EXACT/find_package(StringTree $next_major.0/" \
  "$work/version/CMakeLists.txt"
if cmake -S "$work/version" -B "$work/version/next" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null 2>&1; then
  fail "find_package(StringTree $next_major.0) accepted version $version"
fi
tool="$work/prefix/bin/stringtree"
[ -x "$tool" ] || fail "the stringtree tool is not installed"
[ "$("$tool" --version)" = "stringtree $version" ] ||
  fail "the tool says $("$tool" --version), not stringtree $version"
echo "version $version everywhere, the tool's too"

echo "--- find_package: the autocomplete example"
cmake -S "$repo/examples/autocomplete" -B "$work/autocomplete" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_CXX_FLAGS="$warnings" >/dev/null
cmake --build "$work/autocomplete"
"$work/autocomplete/autocomplete" "$repo/driver/sample.txt" tre --limit 3 |
  tee "$work/autocomplete.out"
grep -q "^  tree (2)$" "$work/autocomplete.out"

echo "--- find_package: the route example"
cmake -S "$repo/examples/route" -B "$work/route" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_CXX_FLAGS="$warnings" >/dev/null
cmake --build "$work/route"
[ "$("$work/route/route" "$repo/examples/route/routes.txt" /api/v2/users)" = \
  "/api/v2/users api-v2" ]

echo "--- pkg-config"
cat > "$work/app.cpp" <<'CPP'
#include <tree/StringTree.h>
#include <cstdio>
int main() {
  CStringTree tree(true);
  tree.Add("tree");
  tree.Add("TREE");
  std::printf("%d\n", tree.Find("Tree", false));
  return 0;
}
CPP
pc_dir=$(dirname "$(find "$work/prefix" -name stringtree.pc)")
flags=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs stringtree)
echo "pkg-config: $flags"
# shellcheck disable=SC2086
c++ $warnings "$work/app.cpp" -o "$work/app" $flags
[ "$("$work/app")" = 1 ]

echo "--- add_subdirectory"
mkdir -p "$work/consumer"
cp "$work/app.cpp" "$work/consumer/app.cpp"
cat > "$work/consumer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(Consumer LANGUAGES CXX)
include(CTest)
add_subdirectory("$repo" stringtree)
add_executable(app app.cpp)
target_link_libraries(app PRIVATE StringTree::stringtree)
CMAKE
cmake -S "$work/consumer" -B "$work/consumer/build" -G Ninja \
  "${no_test_tools[@]}" -DCMAKE_CXX_FLAGS="$warnings" >/dev/null
cmake --build "$work/consumer/build"
[ "$("$work/consumer/build/app")" = 1 ]
[ ! -e "$work/consumer/build/stringtree/tool" ] ||
  fail "a project that adds the library builds the tool too"
echo "package checks passed"
