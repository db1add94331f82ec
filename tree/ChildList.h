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
  while (*link != nullptr && ByteLess((*link)->label[0], c)) {
    link = &(*link)->next;
  }
  return link;
}

// parent's child whose label begins with c, or null. Siblings begin with
// distinct bytes, so there is at most one; a sorted list is left at the first
// byte not below c.
inline CStringTreeNode *ChildStartingWith(CStringTreeNode *parent, char c,
                                          bool sorted) {
  if (sorted) {
    CStringTreeNode *child = *SortedLink(parent, c);
    return child != nullptr && child->label[0] == c ? child : nullptr;
  }
  for (CStringTreeNode *child = parent->child; child != nullptr;
       child = child->next) {
    if (child->label != nullptr && child->label[0] == c) {
      return child;
    }
  }
  return nullptr;
}

// parent's end marker, or null. A sorted list holds it first.
inline CStringTreeNode *EndMarkerOf(const CStringTreeNode *parent,
                                    bool sorted) {
  for (CStringTreeNode *child = parent->child; child != nullptr;
       child = child->next) {
    if (child->label == nullptr) {
      return child;
    }
    if (sorted) {
      return nullptr;
    }
  }
  return nullptr;
}

} // namespace stringtree::detail

#endif
