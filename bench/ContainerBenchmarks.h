// The tree as an ordered container and a router, against std::map (with the
// tree's signed byte order) and a hash map: whole walks both ways, lower
// bounds, erasing every other string through iterators, longest-prefix
// routing, prefix ranges and removals deep in a tree, and walks both ways
// down a deep chain, on the tree and a mapped file.
#ifndef STRINGTREE_BENCH_CONTAINERBENCHMARKS_H
#define STRINGTREE_BENCH_CONTAINERBENCHMARKS_H

#include <cstddef>

// strings: how many random strings the ordered workloads hold.
void RegisterContainerBenchmarks(size_t strings, size_t routes, size_t paths,
                                 size_t depth);

#endif
