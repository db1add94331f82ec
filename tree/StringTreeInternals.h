// Read-only access to a tree's internals for tests, the invariant checker and
// the fuzzer. The pool calls are here so that tests can drive the pool
// directly; normal callers use CStringTree's public operations only.
#ifndef STRINGTREE_TREE_STRINGTREEINTERNALS_H
#define STRINGTREE_TREE_STRINGTREEINTERNALS_H

#include "tree/StringTree.h"

struct CStringTreePoolStats {
  int32_t grownCount;
  int32_t freeCount;
  int32_t releasedCount;
  int32_t reusedCount;
};

class CStringTreeInternals {
public:
  static const CStringTreeNode *Root(const CStringTree &tree) {
    return tree.root;
  }
  static const CStringTreeNode *FreeList(const CStringTree &tree) {
    return tree.freeList;
  }
  static const CStringTreeBlock *BlockList(const CStringTree &tree) {
    return tree.blockList;
  }
  static bool Sorting(const CStringTree &tree) { return tree.sorting; }
  static const CStringTreeNode *RootIndex(const CStringTree &tree,
                                          unsigned char first) {
    return tree.rootIndex[first];
  }
  static CStringTreePoolStats Stats(const CStringTree &tree) {
    return {tree.grownCount, tree.freeCount, tree.releasedCount,
            tree.reusedCount};
  }

  // Pool operations, for tests of the pool itself.
  static CStringTreeNode *AllocNode(CStringTree &tree) {
    return tree.AllocNode();
  }
  static void FreeNode(CStringTree &tree, CStringTreeNode *node) {
    tree.FreeNode(node);
  }
  static void FreeSubtree(CStringTree &tree, CStringTreeNode *node) {
    tree.FreeSubtree(node);
  }
};

#endif
