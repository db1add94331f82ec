// The bounds of the ranked searches: an upper bound of the largest count and
// of the largest value stored at or below a node. A terminal's are its own
// count and value. A branch (a labelled node with children) stores no string
// of its own, so its count and value fields hold its bounds. Every read and
// write of a bound goes through here: a new node layout changes this file.
//
// Add, Tally, Assign and SetValue raise the bounds on the way to the string;
// a split or an extended leaf hands the node's bounds on with its payload;
// Remove lowers none, so a bound may stay above what is left below it. A
// stale bound is still a bound: it costs a ranked search time, never a
// wrong answer. A count that passes its parent's bound raises the bounds
// above it an eighth higher than itself (CountBoundFor), so that a string
// counted again and again raises them once in a while rather than on every
// count; a value raises them to itself.
#ifndef STRINGTREE_TREE_CORE_BOUNDS_H
#define STRINGTREE_TREE_CORE_BOUNDS_H

#include "tree/core/Node.h"

#include <cstdint>

namespace stringtree::detail {

inline int32_t CountBoundOf(const CStringTreeNode *node) { return node->count; }
inline uint32_t ValueBoundOf(const CStringTreeNode *node) {
  return node->userValue;
}
// The count bound a raise for count sets: a little above it (above).
inline int32_t CountBoundFor(int32_t count) {
  const int64_t bound = int64_t{count} + count / 8 + 8;
  return bound < INT32_MAX ? static_cast<int32_t>(bound) : INT32_MAX;
}
inline void SetBounds(CStringTreeNode *branch, int32_t count, uint32_t value) {
  branch->count = count;
  branch->userValue = value;
}
// True when a bound changed.
inline bool RaiseCountBound(CStringTreeNode *branch, int32_t count) {
  if (branch->count >= count) {
    return false;
  }
  branch->count = count;
  return true;
}
inline bool RaiseValueBound(CStringTreeNode *branch, uint32_t value) {
  if (branch->userValue >= value) {
    return false;
  }
  branch->userValue = value;
  return true;
}

} // namespace stringtree::detail

#endif
