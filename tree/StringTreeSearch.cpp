// Search: Find, with an exact walk that follows one path, and the
// backtracking walk that matching without regard to case needs.
#include "tree/AsciiCase.h"
#include "tree/ChildList.h"
#include "tree/StringTree.h"

using stringtree::AsciiToLower;
using stringtree::detail::ChildStartingWith;
using stringtree::detail::LinkToEndMarker;

namespace {

// When label is a prefix of text, returns the label's length; otherwise 0.
// Labels are never empty, so 0 always means "no match".
inline size_t MatchLabel(const char *label, const char *text,
                         bool caseSensitive) {
  size_t i = 0;
  if (caseSensitive) {
    while (label[i] != '\0' && label[i] == text[i]) {
      ++i;
    }
  } else {
    while (label[i] != '\0' &&
           AsciiToLower(label[i]) == AsciiToLower(text[i])) {
      ++i;
    }
  }
  return label[i] == '\0' ? i : 0;
}

} // namespace

int32_t CStringTree::Find(const char *text, bool caseSensitive) const {
  const CStringTreeNode *node =
      caseSensitive ? FindExact(text) : FindNode(text, root, caseSensitive);
  return node != nullptr ? node->count : 0;
}

// Exact matching can take only one path: siblings begin with distinct bytes.
// The result is the one the backtracking walk would give.
const CStringTreeNode *CStringTree::FindExact(const char *text) const {
  if (text == nullptr) {
    return nullptr;
  }
  CStringTreeNode *node = root;
  while (*text != '\0') {
    CStringTreeNode *child = ChildStartingWith(node, *text, sorting);
    if (child == nullptr) {
      return nullptr;
    }
    const size_t length = MatchLabel(child->label, text, true);
    if (length == 0) {
      return nullptr;
    }
    text += length;
    if (child->child == nullptr) {
      return *text == '\0' ? child : nullptr; // a leaf
    }
    node = child;
  }
  CStringTreeNode **marker = LinkToEndMarker(node, sorting);
  return marker != nullptr ? *marker : nullptr;
}

// The end marker of parent when text is null, else the first labelled child
// whose label begins text. An exact match can only be the one child that
// begins with text's first byte.
CStringTreeNode *CStringTree::FindChild(const char *text,
                                        CStringTreeNode *parent,
                                        bool caseSensitive) const {
  if (parent == nullptr) {
    return nullptr;
  }
  if (text == nullptr) {
    CStringTreeNode **marker = LinkToEndMarker(parent, sorting);
    return marker != nullptr ? *marker : nullptr;
  }
  if (caseSensitive) {
    CStringTreeNode *child = ChildStartingWith(parent, *text, sorting);
    return child != nullptr && MatchLabel(child->label, text, true) != 0
               ? child
               : nullptr;
  }
  for (CStringTreeNode *child = parent->child; child != nullptr;
       child = child->next) {
    if (child->label != nullptr && MatchLabel(child->label, text, false) != 0) {
      return child;
    }
  }
  return nullptr;
}

// Depth-first search below node that backtracks over siblings: returns the
// end marker or leaf that stores text, or null.
CStringTreeNode *CStringTree::FindNode(const char *text, CStringTreeNode *node,
                                       bool caseSensitive) {
  if (node == nullptr || text == nullptr) {
    return nullptr;
  }
  for (CStringTreeNode *child = node->child; child != nullptr;
       child = child->next) {
    if (*text == '\0') {
      if (child->label == nullptr) {
        return child;
      }
      continue;
    }
    if (child->label == nullptr) {
      continue;
    }
    const size_t length = MatchLabel(child->label, text, caseSensitive);
    if (length == 0) {
      continue;
    }
    if (CStringTreeNode *found =
            FindNode(text + length, child, caseSensitive)) {
      return found;
    }
    if (text[length] == '\0' && child->child == nullptr) {
      return child; // a leaf that spells the text
    }
  }
  return nullptr;
}
