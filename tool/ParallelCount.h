// Counting the lines of build's inputs on several threads. The calling
// thread reads the lines (LineReader) and deals each to one of the workers
// by its byte at the place that spreads the first lines best (the first
// byte of most texts; of paths, the byte after a shared "/usr/", say);
// each worker adds its lines to a sorted tree of its own, so no tree is
// shared, and the workers' trees, which share little, merge into one. A
// sorted tree's lists do not depend on the order in which its strings
// came, so the tree is the one a single thread builds, and so is its file.
// An unsorted tree keeps that order (the root's list, the first bytes as
// they first came), which dealing loses: it is built on one thread.
#ifndef STRINGTREE_TOOL_PARALLELCOUNT_H
#define STRINGTREE_TOOL_PARALLELCOUNT_H

#include "LineReader.h"
#include "Progress.h"

#include <tree/StringTree.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tool {

// The most workers -j takes: one for each byte a line is dealt by.
constexpr unsigned kMostJobs = 256;
// The default: the machine's cores, at most 8 (more do not pay: the one
// reader keeps up with about that many workers; bench/results/
// parallel-build.md).
unsigned DefaultJobs();
// The value of --jobs; throws UsageError for one not from 1 to kMostJobs.
unsigned ParseJobs(const char *text);

// Where the trees of a build bounded in memory go when together they hold
// more than their share: spill writes the tree given as a run and empties
// it.
struct SpillRule {
  uint64_t treeBytes;
  std::function<void(CStringTree &)> spill;
};

// A sorted tree of every line of inputs, counted by jobs (2 or more)
// workers while the caller reads. Shows progress as a build on one thread
// does and adds the lines read to lines. A bad line throws the Failure one
// thread throws, naming the same line: the reader finds it, and the
// workers are stopped. With a spill rule, whenever the workers' trees pass
// its share the reader waits for them, merges them and spills the result:
// the tree returned then holds the lines since the last run.
CStringTree CountInParallel(const std::vector<std::string> &inputs, CrLf crlf,
                            unsigned jobs, Progress &progress, uint64_t &lines,
                            const SpillRule *spill);

} // namespace tool

#endif
