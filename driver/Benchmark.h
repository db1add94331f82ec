// The insertion benchmark: the same pseudo-random strings inserted into the
// linear store, the tree with sorting off and the tree with sorting on, with
// the elapsed seconds and the duplicates reported every 3000 strings.
#ifndef STRINGTREE_DRIVER_BENCHMARK_H
#define STRINGTREE_DRIVER_BENCHMARK_H

#include "driver/LinearStore.h"
#include "driver/SelfCheck.h"
#include "tree/StringTree.h"

#include <cstdint>
#include <iosfwd>

constexpr int32_t kLastStringIndex = 15000; // a pass draws indexes 0..15000
constexpr int32_t kReportInterval = 3000;

// One report line; the stream's precision (2) decides how elapsed is shown.
void WriteReport(std::ostream &out, int32_t index, double elapsed,
                 int32_t duplicates);

// Inserts text into the tree as the benchmark does, printing a line when
// Find and Add disagree. True when the text was stored already.
bool InsertIntoTree(CStringTree &tree, const char *text, Findings &findings);

void RunBenchmark(CStringTree &tree, LinearStore &store, unsigned seed,
                  Findings &findings);

#endif
