// A full consistency check of a tree, for tests and fuzzing; it walks every
// node and the whole free list, so it is not meant for the hot path.
#ifndef STRINGTREE_TESTS_SUPPORT_STRINGTREECHECK_H
#define STRINGTREE_TESTS_SUPPORT_STRINGTREECHECK_H

#include "tree/StringTree.h"

#include <string>

// Returns an empty string when every invariant holds, otherwise a short
// description of the first violation found:
// - the root has no label, no sibling and count 0, and is not a pool node;
// - every other node lives in a pool block and has a count of at least 1;
// - no label is empty;
// - a node has at most one end marker, and an end marker has no children;
// - compression: below the root, a node with children has two at least (a
//   single labelled child would have been merged into it, an end marker
//   alone would have made it a leaf);
// - Size() equals the number of strings stored: end markers and leaves;
// - labelled siblings begin with distinct bytes;
// - with sorting on, each child list holds its end marker first and then its
//   labelled children by ascending first byte taken as signed;
// - the root's table names exactly the root's labelled children;
// - a child index holds exactly its node's labelled children, by first byte
//   in ascending signed order, and only a node with children has one;
// - a list of more than kIndexThreshold labelled children below the root has
//   an index (a shorter one may keep the index it had); the root has none,
//   as it has no label to hold one, and its table serves instead;
// - every pool record is either in the tree or on the free list, once.
std::string CheckInvariants(const CStringTree &tree);

#endif
