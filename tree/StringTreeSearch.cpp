// Search: Find, with an exact walk that follows one path, and the
// backtracking walk that matching without regard to case needs.
#include "tree/AsciiCase.h"
#include "tree/ChildList.h"
#include "tree/StringTree.h"

using stringtree::AsciiToLower;
using stringtree::detail::ByteLess;
using stringtree::detail::ChildStartingWith;
using stringtree::detail::EndMarkerOf;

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
      caseSensitive ? FindExact(text, nullptr) : FindNode(text, root, false);
  return node != nullptr ? node->count : 0;
}

CStringTreeNode *CStringTree::ChildOf(CStringTreeNode *node, char first) const {
  return node == root ? rootIndex[static_cast<unsigned char>(first)]
                      : ChildStartingWith(node, first, sorting);
}

// Exact matching can take only one path: siblings begin with distinct bytes.
// Returns the end marker or leaf that stores text, as the backtracking walk
// would, or null; *parent, when asked for, gets the node whose list holds it.
CStringTreeNode *CStringTree::FindExact(const char *text,
                                        CStringTreeNode **parent) const {
  if (text == nullptr) {
    return nullptr;
  }
  CStringTreeNode *node = root;
  CStringTreeNode *found = nullptr;
  while (*text != '\0') {
    CStringTreeNode *child = ChildOf(node, *text);
    const size_t length =
        child != nullptr ? MatchLabel(child->label, text, true) : 0;
    if (length == 0) {
      return nullptr;
    }
    text += length;
    if (child->child == nullptr) {
      found = *text == '\0' ? child : nullptr; // a leaf
      break;
    }
    node = child;
  }
  if (*text == '\0' && found == nullptr) {
    found = EndMarkerOf(node, sorting);
  }
  if (parent != nullptr) {
    *parent = node;
  }
  return found;
}

// The end marker of parent when text is null, else the labelled child whose
// label begins text (exactly). Only the one child that begins with text's
// first byte can.
CStringTreeNode *CStringTree::FindChild(const char *text,
                                        CStringTreeNode *parent) const {
  if (text == nullptr) {
    return EndMarkerOf(parent, sorting);
  }
  CStringTreeNode *child = ChildStartingWith(parent, *text, sorting);
  return child != nullptr && MatchLabel(child->label, text, true) != 0
             ? child
             : nullptr;
}

// Depth-first search below node that backtracks over siblings: returns the
// end marker or leaf that stores text, or null. Only children that begin
// with text's first byte, in either case when caseSensitive is false, can
// match; in a sorted list they stand before any greater byte, and upper case
// before lower case.
CStringTreeNode *CStringTree::FindNode(const char *text, CStringTreeNode *node,
                                       bool caseSensitive) const {
  if (node == nullptr || text == nullptr) {
    return nullptr;
  }
  if (*text == '\0') {
    return EndMarkerOf(node, sorting);
  }
  const char lower = caseSensitive ? *text : AsciiToLower(*text);
  const char upper = caseSensitive ? *text : stringtree::AsciiToUpper(*text);
  if (node == root && (sorting || lower == upper)) {
    CStringTreeNode *inOrder[] = {
        rootIndex[static_cast<unsigned char>(upper)],
        lower != upper ? rootIndex[static_cast<unsigned char>(lower)]
                       : nullptr};
    for (CStringTreeNode *child : inOrder) {
      if (child != nullptr) {
        if (CStringTreeNode *found = FindThrough(child, text, caseSensitive)) {
          return found;
        }
      }
    }
    return nullptr;
  }
  for (CStringTreeNode *child = node->child; child != nullptr;
       child = child->next) {
    if (child->label == nullptr) {
      continue;
    }
    const char first = child->label[0];
    if (first != lower && first != upper) {
      if (sorting && ByteLess(lower, first)) {
        break; // lower is the greater of the two
      }
      continue;
    }
    if (CStringTreeNode *found = FindThrough(child, text, caseSensitive)) {
      return found;
    }
  }
  return nullptr;
}

// The result of the search for text through one labelled child, or null.
CStringTreeNode *CStringTree::FindThrough(CStringTreeNode *child,
                                          const char *text,
                                          bool caseSensitive) const {
  const size_t length = MatchLabel(child->label, text, caseSensitive);
  if (length == 0) {
    return nullptr;
  }
  if (CStringTreeNode *found = FindNode(text + length, child, caseSensitive)) {
    return found;
  }
  if (text[length] == '\0' && child->child == nullptr) {
    return child; // a leaf that spells the text
  }
  return nullptr;
}
