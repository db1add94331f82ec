// The side index of a long child list: its labelled children's first bytes
// in ascending signed order, each beside its child, searched 16 bytes at a
// time. It lives in the index slot of its node's label (see LabelStore.h);
// the list itself stays the tree's order.
//
//   node "co" --label slot--> ChildIndex { size 3, capacity 16 }
//     |                         keys:     'a'  'l'  'n'  ...
//     +-> [a..] -> [l..] -> [n..]  children: *    *    *
#ifndef STRINGTREE_TREE_DETAIL_CHILDINDEX_H
#define STRINGTREE_TREE_DETAIL_CHILDINDEX_H

#include "tree/StringTreeNode.h"

#include <cstddef>
#include <cstdint>

namespace stringtree::detail {

struct alignas(CStringTreeNode *) ChildIndex {
  uint16_t size;
  uint16_t capacity; // a multiple of 16
  // Followed by CStringTreeNode *children[capacity], then char keys[capacity].

  // An empty index for up to capacity children (rounded up to 16). Throws
  // std::bad_alloc.
  static ChildIndex *Create(size_t capacity);
  static void Destroy(ChildIndex *index) noexcept;
  // A copy with room for twice as many children.
  static ChildIndex *Grown(const ChildIndex &index);
  // Heap bytes of an index of this capacity.
  static size_t BytesFor(size_t capacity);

  CStringTreeNode *const *Children() const {
    return reinterpret_cast<CStringTreeNode *const *>(this + 1);
  }
  CStringTreeNode **Children() {
    return reinterpret_cast<CStringTreeNode **>(this + 1);
  }
  const char *Keys() const {
    return reinterpret_cast<const char *>(Children() + capacity);
  }
  char *Keys() { return reinterpret_cast<char *>(Children() + capacity); }

  bool Full() const { return size == capacity; }

  // The child whose first byte is c, or null.
  CStringTreeNode *Find(char c) const;
  // How many keys are below c in signed order: c's place.
  size_t Rank(char c) const;
  // Adds a child whose first byte is c (not present); needs room.
  void Insert(char c, CStringTreeNode *child);
  // Removes the child whose first byte is c (present).
  void Erase(char c);
};

} // namespace stringtree::detail

#endif
