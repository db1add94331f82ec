// The way into the state behind a CStringTree for code that looks inside a
// tree rather than uses it, such as a checker of the invariants or a test of
// the pool. CStringTree, its iterator and TreeCore befriend this hook alone,
// so none of them names such code; the library itself never calls it. It
// is not installed: no public header includes it.
#ifndef STRINGTREE_TREE_CORE_TREEHOOK_H
#define STRINGTREE_TREE_CORE_TREEHOOK_H

#include "tree/core/ChildLists.h"
#include "tree/core/LabelStore.h"
#include "tree/core/Node.h"
#include "tree/core/NodePool.h"
#include "tree/core/TreeCore.h"

namespace stringtree::detail {

struct TreeHook {
  // The core of a CStringTree (a template, as core/ does not include the
  // public header).
  template <typename Tree> static const TreeCore &Core(const Tree &tree) {
    return tree.core;
  }
  template <typename Tree> static TreeCore &Core(Tree &tree) {
    return tree.core;
  }
  // The terminal a CStringTree::const_iterator stands at, null at the end.
  template <typename Iterator>
  static const CStringTreeNode *Terminal(const Iterator &it) {
    return it.cursor.Terminal();
  }

  // The parts of a core.
  static CStringTreeNode *Root(const TreeCore &core) { return core.root; }
  static const NodePool &Pool(const TreeCore &core) { return core.pool; }
  static NodePool &Pool(TreeCore &core) { return core.pool; }
  static const LabelStore &Labels(const TreeCore &core) { return core.labels; }
  static const ChildLists &Lists(const TreeCore &core) { return core.lists; }
  // Frees the subtree below and at top, which its parent no longer links.
  static void FreeSubtree(TreeCore &core, CStringTreeNode *top) noexcept {
    core.FreeSubtree(top);
  }
};

} // namespace stringtree::detail

#endif
