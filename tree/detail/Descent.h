// The exact descent: siblings begin with distinct bytes, so matching a text
// byte for byte can take only one path.
#ifndef STRINGTREE_TREE_DETAIL_DESCENT_H
#define STRINGTREE_TREE_DETAIL_DESCENT_H

#include "tree/StringTreeNode.h"
#include "tree/detail/ChildList.h"
#include "tree/detail/Match.h"

#include <string_view>

namespace stringtree::detail {

struct Descent {
  CStringTreeNode *terminal; // the end marker or leaf that stores the text
  CStringTreeNode *parent;   // the node whose list holds it
};

// Follows text down from root, calling step(node) for every node entered,
// the terminal included. terminal is null when text is not stored.
template <typename Step>
Descent DescendExactly(CStringTreeNode *root, const ChildLists &lists,
                       bool sorted, std::string_view text, Step &&step) {
  CStringTreeNode *node = root;
  while (!text.empty()) {
    CStringTreeNode *child = lists.Find(node, text[0], sorted);
    const size_t length = child != nullptr ? MatchLabel(child->label, text) : 0;
    if (length == 0) {
      return {nullptr, node};
    }
    text.remove_prefix(length);
    if (child->child == nullptr) { // a leaf
      if (!text.empty()) {
        return {nullptr, node};
      }
      step(child);
      return {child, node};
    }
    step(child);
    node = child;
  }
  CStringTreeNode *marker = ChildLists::EndMarkerOf(node, sorted);
  if (marker != nullptr) {
    step(marker);
  }
  return {marker, node};
}

} // namespace stringtree::detail

#endif
