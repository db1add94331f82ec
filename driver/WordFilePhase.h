// The dump and word-file phase: both dumps of the manual test tree, then the
// self-test over the words of an optional "readme.txt" in the current
// directory, and the raw dump of the words' tree.
#ifndef STRINGTREE_DRIVER_WORDFILEPHASE_H
#define STRINGTREE_DRIVER_WORDFILEPHASE_H

#include "driver/SelfCheck.h"
#include "tree/StringTree.h"

void RunWordFilePhase(CStringTree &tree, char (&textBuffer)[kWorkBufferSize],
                      char (&upperBuffer)[kWorkBufferSize]);

#endif
