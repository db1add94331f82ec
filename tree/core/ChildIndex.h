// The side index of a long child list: its labelled children's first bytes
// in ascending order (ByteOrder.h), each beside its child, searched 16 bytes at
// a time. Its node's label word points to it, and it keeps that node's own
// label word first (Node.h); the list itself stays the tree's order.
//
//   node "co" --label word--> ChildIndex { label "co", size 3, capacity 9 }
//     |                         keys:     'a'  'l'  'n'  ...
//     +-> [a..] -> [l..] -> [n..]  children: *    *    *
//
// (An index is made when a list passes kIndexThreshold labelled children and
// stays when it shrinks, as this one of 3 has.)
#ifndef STRINGTREE_TREE_CORE_CHILDINDEX_H
#define STRINGTREE_TREE_CORE_CHILDINDEX_H

#include "tree/core/Node.h"

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace stringtree::detail {

struct ChildIndex {
  CStringTreeLabel label; // the node's own; first, for CStringTreeLabel::Text
  uint16_t size;
  uint16_t capacity;
  // Followed by char keys[KeyBytesFor(capacity)] (whole groups of 16, the
  // unused ones 0), then CStringTreeNode *children[capacity].

  // An empty index for up to capacity children, with no label. Throws
  // std::bad_alloc.
  static ChildIndex *Create(size_t capacity);
  static void Destroy(ChildIndex *index) noexcept;
  // A copy with room for more children.
  static ChildIndex *Grown(const ChildIndex &index);
  // Heap bytes of an index of this capacity.
  static size_t BytesFor(size_t capacity);

  static constexpr size_t kGroup = 16; // keys compared at a time

  static size_t KeyBytesFor(size_t capacity) {
    return (capacity + kGroup - 1) / kGroup * kGroup;
  }
  const char *Keys() const { return reinterpret_cast<const char *>(this + 1); }
  char *Keys() { return reinterpret_cast<char *>(this + 1); }
  CStringTreeNode *const *Children() const {
    return reinterpret_cast<CStringTreeNode *const *>(Keys() +
                                                      KeyBytesFor(capacity));
  }
  CStringTreeNode **Children() {
    return reinterpret_cast<CStringTreeNode **>(Keys() + KeyBytesFor(capacity));
  }

  bool Full() const { return size == capacity; }

  // The child whose first byte is c (never 0), or null.
  CStringTreeNode *Find(char c) const {
    const size_t at = Position(c);
    return at < size ? Children()[at] : nullptr;
  }
  // Where the key c (never 0) stands, size when it is missing. Keys past
  // size are 0, so whole groups of 16 are compared.
  size_t Position(char c) const {
    const char *keys = Keys();
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    for (size_t group = 0; group < size; group += kGroup) {
      const __m128i lanes =
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(keys + group));
      const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(lanes, wanted));
      if (hits != 0) {
        return group +
               static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
      }
    }
#else
    for (size_t i = 0; i < size; ++i) {
      if (keys[i] == c) {
        return i;
      }
    }
#endif
    return size;
  }
  // How many keys are below c: c's place.
  size_t Rank(char c) const;
  // Adds a child whose first byte is c (not present); needs room.
  void Insert(char c, CStringTreeNode *child);
  // Removes the child whose first byte is c (present).
  void Erase(char c);
};

} // namespace stringtree::detail

#endif
