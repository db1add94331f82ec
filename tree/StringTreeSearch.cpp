// Search: Find and the backtracking walk behind it.
#include "tree/AsciiCase.h"
#include "tree/StringTree.h"

namespace {

// When label is a prefix of text, returns the label's length; otherwise 0.
// Labels are never empty, so 0 always means "no match".
size_t MatchLabel(const char *label, const char *text, bool caseSensitive) {
  size_t i = 0;
  if (caseSensitive) {
    while (label[i] != '\0' && label[i] == text[i]) {
      ++i;
    }
  } else {
    while (label[i] != '\0' && stringtree::AsciiToLower(label[i]) ==
                                   stringtree::AsciiToLower(text[i])) {
      ++i;
    }
  }
  return label[i] == '\0' ? i : 0;
}

} // namespace

int32_t CStringTree::Find(const char *text, bool caseSensitive) const {
  const CStringTreeNode *node = FindNode(text, root, caseSensitive);
  return node != nullptr ? node->count : 0;
}

// The end marker of parent when text is null, else the first labelled child
// whose label begins text.
CStringTreeNode *CStringTree::FindChild(const char *text,
                                        CStringTreeNode *parent,
                                        bool caseSensitive) {
  if (parent == nullptr) {
    return nullptr;
  }
  for (CStringTreeNode *child = parent->child; child != nullptr;
       child = child->next) {
    if (text == nullptr) {
      if (child->label == nullptr) {
        return child;
      }
    } else if (child->label != nullptr &&
               MatchLabel(child->label, text, caseSensitive) != 0) {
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
