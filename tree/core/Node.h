// The tree's records: a node, which is also one record of a pool block, its
// label word, and the record of a pool block. They are not API: no call of
// CStringTree hands one out; the core makes them and reads them.
#ifndef STRINGTREE_TREE_CORE_NODE_H
#define STRINGTREE_TREE_CORE_NODE_H

#include <cstdint>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__ ||   \
    UINTPTR_MAX != UINT64_MAX
#error "the label word needs a little-endian machine with 64-bit pointers"
#endif

// A node's label in one 64-bit word, so that a descent reads one record a
// level and a list walk never leaves the nodes. Bytes in memory order:
//
//   no label        [ 0  0  0  0  0  0  0 | 0 ]   the root, an end marker
//   inline          [ t  e  x  t \0 \0 \0 | 0 ]   1 to 7 bytes, NUL-padded
//   in the store    [ c |   char *, 48 bits  | 1 ]   c: the label's first byte
//   with an index   [ c | ChildIndex *, 48 bits | 2 ]  the index keeps the
//                                                 node's own label word
//
// Byte 0 is the first byte of the label in every kind (0 for none), and an
// inline label is read where it stands: its last byte is always a NUL.
struct CStringTreeLabel {
  uint64_t word;

  enum Kind : uint64_t { kInline = 0, kStored = 1, kIndexed = 2 };
  static constexpr int kInlineBytes = 7;

  Kind KindOf() const { return static_cast<Kind>(word >> 56); }
  // The label's first byte, '\0' for none.
  char First() const { return static_cast<char>(word & 0xFF); }
  bool Empty() const { return word == 0; }
  // The pointer of a stored or indexed label.
  void *Pointer() const {
    return reinterpret_cast<void *>((word >> 8) & ((uint64_t{1} << 48) - 1));
  }
  // The NUL-terminated text, null for none; it stays where it is for as long
  // as the word (or, for an indexed label, the index) does.
  const char *Text() const {
    switch (KindOf()) {
    case kInline:
      return word != 0 ? reinterpret_cast<const char *>(&word) : nullptr;
    case kStored:
      return static_cast<const char *>(Pointer());
    default: { // a child index begins with its node's own label word
      const CStringTreeLabel &own =
          *static_cast<const CStringTreeLabel *>(Pointer());
      return own.KindOf() == kInline ? reinterpret_cast<const char *>(&own)
                                     : static_cast<const char *>(own.Pointer());
    }
    }
  }
  // A stored or indexed word for pointer p (below 2^48) and first byte c.
  static CStringTreeLabel Tagged(const void *p, char c, Kind kind) {
    return {static_cast<uint64_t>(static_cast<unsigned char>(c)) |
            reinterpret_cast<uint64_t>(p) << 8 | uint64_t{kind} << 56};
  }
};

struct CStringTreeNode {
  // never empty text; none for the root and end markers
  CStringTreeLabel label;
  // next sibling; on the free list, the next free node
  CStringTreeNode *next;
  // first child; null for a leaf
  CStringTreeNode *child;
  // occurrence count of the string ending here
  int32_t count;
  // carried along, moves with a label's tail on a split
  uint32_t userValue;
};

struct CStringTreeBlock {
  CStringTreeNode *nodes; // an array of 1000 node records
  CStringTreeBlock *next; // older block, or null
};

#endif
