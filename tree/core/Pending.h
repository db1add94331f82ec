// Guards for what an insertion has made but not yet linked: each goes back
// where it came from when the insertion fails, unless Keep() hands it on.
#ifndef STRINGTREE_TREE_CORE_PENDING_H
#define STRINGTREE_TREE_CORE_PENDING_H

#include "tree/core/TreeCore.h"

#include <utility>

namespace stringtree::detail {

class PendingLabel {
public:
  PendingLabel(ChildLists &owner, CStringTreeLabel made)
      : lists(owner), label(made) {}
  ~PendingLabel() { lists.ReleaseLabel(label); }
  PendingLabel(const PendingLabel &) = delete;
  PendingLabel &operator=(const PendingLabel &) = delete;
  CStringTreeLabel Keep() { return std::exchange(label, CStringTreeLabel{0}); }

private:
  ChildLists &lists;
  CStringTreeLabel label;
};

class PendingNode {
public:
  PendingNode(TreeCore &owner, CStringTreeNode *made)
      : core(owner), node(made) {}
  ~PendingNode() {
    if (node != nullptr) {
      core.ReleaseNode(node);
    }
  }
  PendingNode(const PendingNode &) = delete;
  PendingNode &operator=(const PendingNode &) = delete;
  CStringTreeNode *operator->() const { return node; }
  CStringTreeNode *Get() const { return node; }
  CStringTreeNode *Keep() { return std::exchange(node, nullptr); }

private:
  TreeCore &core;
  CStringTreeNode *node;
};

} // namespace stringtree::detail

#endif
