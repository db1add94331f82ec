// Merging trees: a Zipf text of words dealt round-robin to eight trees that
// are then merged into one, against one tree fed the whole text. Rows are
// merge/zipf-words-N/CStringTree/...:
//   fill-one            one tree counts every word (Tally)
//   fill-eight          eight trees count their shares in turn, one thread
//   merge-eight         the seven merges into the first tree alone, the
//                       fills untimed; counters strings (distinct words)
//                       and adopted_blocks (pool blocks taken in)
//   fill-eight-threads  eight threads count their shares at once, then the
//                       seven merges: the whole of a parallel count
// Items are the text's words in every row, so the ratio of two rows' times
// is that of the whole operations. Each row runs once: a fill touches every
// page it takes in its time, and nothing is destroyed while it is timed.
// Every merged tree is checked against the text (each word counted once),
// or the run stops.
#ifndef STRINGTREE_BENCH_MERGEBENCHMARKS_H
#define STRINGTREE_BENCH_MERGEBENCHMARKS_H

#include <cstddef>

// words: the length of the Zipf text (ZipfWords).
void RegisterMergeBenchmarks(size_t words);

#endif
