/// \file
/// The small records that the tree and the snapshot both hand out: a stored
/// string with its count and value, and the answer of a longest-prefix query.
#ifndef STRINGTREE_TREE_STRINGTREEENTRY_H
#define STRINGTREE_TREE_STRINGTREEENTRY_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace stringtree {

/// One stored string with its count and value. Iterators hand out copies,
/// which stay valid whatever happens to the iterator or the tree.
struct Entry {
  std::string text;
  int32_t count;
  uint32_t value;
};

struct PrefixMatch {
  size_t length;  ///< of the longest stored prefix
  int32_t count;  ///< its count, 0 when no stored string is a prefix
  uint32_t value; ///< its value, 0 when there is none
};

} // namespace stringtree

#endif
