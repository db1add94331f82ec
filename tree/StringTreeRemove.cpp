// Removal: unlinks a string's terminal node and restores the compressed
// shape around it, so the tree looks as if the string had never been added.
#include "tree/StringTree.h"

#include <cstring>

namespace {

// The link (in its parent's child list) to the child whose label begins
// text, or null. Labels of siblings begin with distinct bytes.
CStringTreeNode **LinkToLabelled(CStringTreeNode *parent, const char *text) {
  for (CStringTreeNode **link = &parent->child; *link != nullptr;
       link = &(*link)->next) {
    const char *label = (*link)->label;
    if (label != nullptr && label[0] == text[0]) {
      const size_t length = std::strlen(label);
      return std::strncmp(label, text, length) == 0 ? link : nullptr;
    }
  }
  return nullptr;
}

CStringTreeNode **LinkToEndMarker(CStringTreeNode *parent) {
  for (CStringTreeNode **link = &parent->child; *link != nullptr;
       link = &(*link)->next) {
    if ((*link)->label == nullptr) {
      return link;
    }
  }
  return nullptr;
}

} // namespace

int32_t CStringTree::Remove(const char *text) {
  if (text == nullptr) {
    return 0;
  }
  // Find the terminal node, the parent whose list holds it and its link.
  CStringTreeNode *parent = root;
  CStringTreeNode **link = nullptr;
  for (const char *rest = text;;) {
    CStringTreeNode *node = link != nullptr ? *link : root;
    if (*rest == '\0') {
      if (node == root || node->child != nullptr) {
        parent = node;
        link = LinkToEndMarker(node);
      }
      break;
    }
    parent = node;
    link = LinkToLabelled(node, rest);
    if (link == nullptr) {
      return 0;
    }
    rest += std::strlen((*link)->label);
  }
  if (link == nullptr) {
    return 0;
  }

  CStringTreeNode *terminal = *link;
  const int32_t count = terminal->count;
  *link = terminal->next;
  CStringTreeNode *only = parent->child;
  if (parent != root && only != nullptr && only->next == nullptr) {
    if (only->label == nullptr) {
      // Only the end marker is left: the parent becomes a leaf.
      parent->count = only->count;
      parent->child = nullptr;
      FreeNode(only);
    } else {
      try {
        MergeWithOnlyChild(parent);
      } catch (...) {
        *link = terminal;
        throw;
      }
    }
  }
  delete[] terminal->label;
  terminal->label = nullptr;
  FreeNode(terminal);
  --stringCount;
  return count;
}

// node has a single, labelled child: the two become one node that spells
// both labels and takes the child's count, value and children.
void CStringTree::MergeWithOnlyChild(CStringTreeNode *node) {
  CStringTreeNode *only = node->child;
  const size_t headLength = std::strlen(node->label);
  const size_t tailLength = std::strlen(only->label);
  char *label = new char[headLength + tailLength + 1];
  std::memcpy(label, node->label, headLength);
  std::memcpy(label + headLength, only->label, tailLength + 1);

  delete[] node->label;
  node->label = label;
  node->child = only->child;
  node->count = only->count;
  node->userValue = only->userValue;
  delete[] only->label;
  only->label = nullptr;
  FreeNode(only);
}
