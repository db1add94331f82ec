// The tests' look inside a tree: its root, pool, label store and lists, and
// the pool calls that tests drive directly. Normal callers use CStringTree's
// public operations only.
#ifndef STRINGTREE_TESTS_SUPPORT_TREEACCESS_H
#define STRINGTREE_TESTS_SUPPORT_TREEACCESS_H

#include "tree/StringTree.h"
#include "tree/detail/ChildIndex.h"
#include "tree/detail/Traversal.h"

namespace stringtree::detail {

struct TreeAccess {
  // Records per pool block, and the list length past which a list has an
  // index.
  static constexpr int kBlockNodes = NodePool::kBlockNodes;
  static constexpr size_t kIndexThreshold = ChildLists::kIndexThreshold;

  // The child index of node's own list, or null.
  static const ChildIndex *IndexOf(const CStringTreeNode *node) {
    return ChildLists::IndexOf(node);
  }
  static const CStringTreeNode *Root(const CStringTree &tree) {
    return tree.root;
  }
  static bool Sorting(const CStringTree &tree) { return tree.sorting; }
  static const NodePool &Pool(const CStringTree &tree) { return tree.pool; }
  static const LabelStore &Labels(const CStringTree &tree) {
    return tree.labels;
  }
  static const CStringTreeNode *FreeList(const CStringTree &tree) {
    return tree.pool.FreeList();
  }
  static const CStringTreeBlock *BlockList(const CStringTree &tree) {
    return tree.pool.BlockList();
  }
  static NodePool::Stats Stats(const CStringTree &tree) {
    return tree.pool.Statistics();
  }
  // The root's child beginning with first, as its table has it.
  static const CStringTreeNode *RootIndex(const CStringTree &tree,
                                          unsigned char first) {
    return tree.lists.Find(tree.root, static_cast<char>(first), tree.sorting);
  }

  // Calls visit(node, depth) for every node below the root, each before its
  // children, in list order; the root's children have depth 0.
  template <typename Visit>
  static void ForEachNode(const CStringTree &tree, Visit &&visit) {
    ForEachBelow(tree.root, visit);
  }

  // The terminal node an iterator stands at, null at the end.
  static const CStringTreeNode *Terminal(const CStringTree::const_iterator &it) {
    return it.Terminal();
  }

  static CStringTreeNode *AllocNode(CStringTree &tree) {
    return tree.pool.Alloc();
  }
  static void FreeNode(CStringTree &tree, CStringTreeNode *node) {
    tree.pool.Free(node);
  }
  static void FreeSubtree(CStringTree &tree, CStringTreeNode *node) {
    tree.FreeSubtree(node);
  }
};

} // namespace stringtree::detail

using TreeAccess = stringtree::detail::TreeAccess;
using PoolStats = stringtree::detail::NodePool::Stats;

#endif
