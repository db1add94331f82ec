// Prefix queries: every word under a short prefix, from the tree's prefix
// walk and from std::set<std::string> with lower_bound.
#ifndef STRINGTREE_BENCH_PREFIXBENCHMARKS_H
#define STRINGTREE_BENCH_PREFIXBENCHMARKS_H

#include <string>
#include <vector>

// Over `size` of the words, spread over the list, for each of sizes that
// the list reaches; words must outlive the benchmarks.
void RegisterPrefixBenchmarks(const std::vector<std::string> &words,
                              const std::vector<size_t> &sizes);

#endif
