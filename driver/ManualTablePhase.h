// The fixed-table phase: a built-in table of strings, each added, reported
// with "+ " (new) or "- " (repeat), and searched for exactly and upper-cased.
#ifndef STRINGTREE_DRIVER_MANUALTABLEPHASE_H
#define STRINGTREE_DRIVER_MANUALTABLEPHASE_H

#include "driver/SelfCheck.h"
#include "tree/StringTree.h"

constexpr int kManualTestRows = 41;
constexpr int kHostNames = 5;

// The host names H0..H4 that rows 20 to 28 are built from.
extern const char *const kHosts[kHostNames];
extern const char *const kManualTestTable[kManualTestRows];

// textBuffer takes the upper-cased copy of each row for the caseless search.
void RunManualTest(CStringTree &tree, WorkBuffer &textBuffer,
                   Findings &findings);

#endif
