// The searches that follow every insertion of the self-test phases.
#ifndef STRINGTREE_DRIVER_SELFCHECK_H
#define STRINGTREE_DRIVER_SELFCHECK_H

#include "tree/StringTree.h"

constexpr int kWorkBufferSize = 256; // 255 characters and the terminator

// Searches for text exactly, then for its upper-cased copy (made in
// upperBuffer) without regard to case, and prints a line for each search that
// fails. text must fit upperBuffer.
void CheckSearches(const CStringTree &tree, const char *text,
                   char (&upperBuffer)[kWorkBufferSize]);

#endif
