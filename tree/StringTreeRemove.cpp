// Removal: unlinks a string's terminal node and restores the compressed
// shape around it, so the tree looks as if the string had never been added.
#include "tree/StringTree.h"

#include <cstring>

int32_t CStringTree::Remove(const char *text) {
  CStringTreeNode *parent = nullptr;
  CStringTreeNode *terminal = FindExact(text, &parent);
  if (terminal == nullptr) {
    return 0;
  }
  CStringTreeNode **link = &parent->child;
  while (*link != terminal) {
    link = &(*link)->next;
  }

  const int32_t count = terminal->count;
  *link = terminal->next;
  if (parent == root && terminal->label != nullptr) {
    rootIndex[static_cast<unsigned char>(terminal->label[0])] = nullptr;
  }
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
        *link = terminal; // parent != root: the index is untouched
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
