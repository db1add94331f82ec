// Internal helpers for walking one child list. Not installed.
#ifndef STRINGTREE_TREE_CHILDLIST_H
#define STRINGTREE_TREE_CHILDLIST_H

#include "tree/StringTree.h"

namespace stringtree::detail {

// First bytes are ordered as signed 8-bit values: 0x80..0xFF before 0x01..0x7F.
inline bool ByteLess(char a, char b) {
  return static_cast<signed char>(a) < static_cast<signed char>(b);
}

// In a sorted list: the link at which a labelled child beginning with c
// stands, or would be put. The end marker stands first and is passed over.
inline CStringTreeNode **SortedLink(CStringTreeNode *parent, char c) {
  CStringTreeNode **link = &parent->child;
  if (*link != nullptr && (*link)->label == nullptr) {
    link = &(*link)->next;
  }
  const signed char key = static_cast<signed char>(c);
  while (*link != nullptr &&
         static_cast<signed char>((*link)->label[0]) < key) {
    link = &(*link)->next;
  }
  return link;
}

// The link that holds parent's child whose label begins with c, or null.
// Siblings begin with distinct bytes, so there is at most one; a sorted list
// is left at the first byte not below c.
inline CStringTreeNode **LinkToChild(CStringTreeNode *parent, char c,
                                     bool sorted) {
  if (sorted) {
    CStringTreeNode **link = SortedLink(parent, c);
    return *link != nullptr && (*link)->label[0] == c ? link : nullptr;
  }
  for (CStringTreeNode **link = &parent->child; *link != nullptr;
       link = &(*link)->next) {
    const char *label = (*link)->label;
    if (label != nullptr && label[0] == c) {
      return link;
    }
  }
  return nullptr;
}

inline CStringTreeNode *ChildStartingWith(CStringTreeNode *parent, char c,
                                          bool sorted) {
  CStringTreeNode **link = LinkToChild(parent, c, sorted);
  return link != nullptr ? *link : nullptr;
}

// The link that holds parent's end marker, or null. A sorted list holds it
// first.
inline CStringTreeNode **LinkToEndMarker(CStringTreeNode *parent, bool sorted) {
  for (CStringTreeNode **link = &parent->child; *link != nullptr;
       link = &(*link)->next) {
    if ((*link)->label == nullptr) {
      return link;
    }
    if (sorted) {
      return nullptr;
    }
  }
  return nullptr;
}

} // namespace stringtree::detail

#endif
