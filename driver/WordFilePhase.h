// The dump and word-file phase: both dumps of the fixed-table tree, then the
// self-test over the words of an optional "readme.txt" in the current
// directory, and the raw dump of the words' tree.
#ifndef STRINGTREE_DRIVER_WORDFILEPHASE_H
#define STRINGTREE_DRIVER_WORDFILEPHASE_H

#include "driver/SelfCheck.h"
#include "tree/StringTree.h"

#include <cstdio>

// textBuffer takes each word in turn.
void RunWordFilePhase(CStringTree &tree, WorkBuffer &textBuffer,
                      Findings &findings);

// Adds and checks every word of an open file; a read error ends the words
// with a message on standard error naming the file.
void TestWords(CStringTree &tree, FILE *file, const char *name,
               WorkBuffer &textBuffer, Findings &findings);

#endif
