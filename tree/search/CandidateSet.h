// The children that may take a byte: the one that begins with it, or, with
// ASCII case ignored, up to two that begin with it in either case.
#ifndef STRINGTREE_TREE_SEARCH_CANDIDATESET_H
#define STRINGTREE_TREE_SEARCH_CANDIDATESET_H

#include <cstddef>

namespace stringtree::detail {

// Up to two nodes in list order, taken one by one.
template <typename NodeRef> struct CandidateSet {
  NodeRef nodes[2] = {};
  size_t count = 0;
  size_t next = 0;

  void Add(NodeRef node) {
    if (node) {
      nodes[count++] = node;
    }
  }
  bool Empty() const { return count == 0; }
  // The next candidate, or a null one when they are all taken.
  NodeRef Next() { return next < count ? nodes[next++] : NodeRef{}; }
};

} // namespace stringtree::detail

#endif
