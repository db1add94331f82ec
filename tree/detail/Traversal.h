// Walks over the nodes below a node without recursion: a stack of sibling
// cursors, one per level, on the heap.
#ifndef STRINGTREE_TREE_DETAIL_TRAVERSAL_H
#define STRINGTREE_TREE_DETAIL_TRAVERSAL_H

#include "tree/StringTreeNode.h"

#include <cstddef>
#include <vector>

namespace stringtree::detail {

// Calls visit(node, depth) for every node below top, in list order, each
// node before its children; top's children have depth 0.
template <typename Visit>
void ForEachBelow(const CStringTreeNode *top, Visit &&visit) {
  std::vector<const CStringTreeNode *> cursors;
  if (top->child != nullptr) {
    cursors.push_back(top->child);
  }
  while (!cursors.empty()) {
    const CStringTreeNode *node = cursors.back();
    if (node == nullptr) {
      cursors.pop_back();
      continue;
    }
    cursors.back() = node->next;
    visit(node, cursors.size() - 1);
    if (node->child != nullptr) {
      cursors.push_back(node->child);
    }
  }
}

} // namespace stringtree::detail

#endif
