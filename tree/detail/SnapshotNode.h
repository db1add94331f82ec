// A node of a mapped tree file, as its node view (SnapshotView.h) hands it
// out: where the node's record is, the range its subtree may use, its place
// in its parent's list and the first byte of its label.
#ifndef STRINGTREE_TREE_DETAIL_SNAPSHOTNODE_H
#define STRINGTREE_TREE_DETAIL_SNAPSHOTNODE_H

#include <cstdint>

namespace stringtree::detail {

struct SnapshotNode {
  uint64_t at = 0;    // the record's file offset; 0 for no node
  uint64_t end = 0;   // the end of the byte range of its subtree
  uint32_t index = 0; // its place in its parent's list
  char first = 0;     // its label's first byte; 0: the root or an end marker

  explicit operator bool() const { return at != 0; }
  friend bool operator==(const SnapshotNode &a, const SnapshotNode &b) {
    return a.at == b.at;
  }
  friend bool operator!=(const SnapshotNode &a, const SnapshotNode &b) {
    return a.at != b.at;
  }
};

// What a mapped file's header says, once checked.
struct SnapshotLayout {
  uint64_t nodesAt = 0;  // the root's record
  uint64_t nodesEnd = 0; // the end of the node records
  uint64_t strings = 0;
  uint64_t nodes = 0;
  uint32_t longest = 0; // the longest string's length
  bool counts = false;  // terminals' records hold counts (else each is 1)
  bool values = false;  // and values (else each is 0)
  bool sorted = false;  // lists in signed byte order
};

} // namespace stringtree::detail

#endif
