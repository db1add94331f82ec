// Ranked and forgiving lookups on the word list with Zipf counts: the 10
// most counted words under a prefix (TopByCount against listing the prefix
// and sorting it, on the tree and the snapshot), the words within 1 and 2
// edits of a word (Near against a banded scan of every word), and fuzzy
// completion (CompleteNear against a scan). Each pair's answers are checked
// equal before they are timed.
#ifndef STRINGTREE_BENCH_LOOKUPBENCHMARKS_H
#define STRINGTREE_BENCH_LOOKUPBENCHMARKS_H

#include <string>
#include <vector>

// words must outlive the benchmarks.
void RegisterLookupBenchmarks(const std::vector<std::string> &words);

#endif
