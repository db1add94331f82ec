// The order of the tree's bytes, in one place: a byte taken as a signed
// 8-bit value, so 0x80..0xFF come before 0x01..0x7F. Sorted child lists,
// child indexes and bounds all follow it.
#ifndef STRINGTREE_TREE_SUPPORT_BYTEORDER_H
#define STRINGTREE_TREE_SUPPORT_BYTEORDER_H

namespace stringtree::detail {

// A byte's place in the order, from -128 to 127.
inline int ByteRank(char c) { return static_cast<signed char>(c); }

inline bool ByteLess(char a, char b) { return ByteRank(a) < ByteRank(b); }

} // namespace stringtree::detail

#endif
