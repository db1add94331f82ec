// The node view (search/NodeView.h) of the tree that CStringTree changes:
// nodes are pool records, and every question about a child list goes to
// ChildLists, the one place that knows how lists are kept.
#ifndef STRINGTREE_TREE_CORE_TREEVIEW_H
#define STRINGTREE_TREE_CORE_TREEVIEW_H

#include "tree/core/Bounds.h"
#include "tree/core/ChildIndex.h"
#include "tree/core/ChildLists.h"
#include "tree/core/Node.h"
#include "tree/core/TreeCore.h"
#include "tree/search/CandidateSet.h"

#include <cstddef>
#include <cstdint>

namespace stringtree::detail {

class TreeView {
public:
  using Node = const CStringTreeNode *;

  TreeView(Node treeRoot, const ChildLists &treeLists)
      : root(treeRoot), lists(&treeLists) {}

  Node Root() const { return root; }
  bool Sorted() const { return lists->Sorted(); }
  static const char *Label(Node node) { return node->label.Text(); }
  static bool HasChildren(Node node) { return node->child != nullptr; }
  static int32_t Count(Node node) { return node->count; }
  static uint32_t Value(Node node) { return node->userValue; }
  static bool HasBounds() { return true; }
  static int32_t CountBound(Node node) { return CountBoundOf(node); }
  static uint32_t ValueBound(Node node) { return ValueBoundOf(node); }

  Node Child(Node parent, char c) const { return lists->Find(parent, c); }
  CandidateSet<Node> Candidates(Node parent, char c, bool caseSensitive) const {
    return lists->Candidates(parent, c, caseSensitive);
  }
  Node EndMarker(Node parent) const { return lists->EndMarkerOf(parent); }

  static Node First(Node parent) { return parent->child; }
  Node Last(Node parent) const { return lists->LastOf(parent); }
  static Node Next(Node, Node child) { return child->next; }
  Node Previous(Node parent, Node child) const {
    return lists->Before(parent, child);
  }
  Node FirstNotBelow(Node parent, char c) const {
    return lists->FirstNotBelow(parent, c);
  }
  // Hints that node, or its label, will be read soon.
  static void PrefetchNode(Node node) { __builtin_prefetch(node); }
  static void PrefetchLabel(Node node) {
    if (node->label.KindOf() != CStringTreeLabel::kInline) {
      __builtin_prefetch(node->label.Pointer());
    }
  }
  void PrefetchBefore(Node parent, Node child) const {
    lists->PrefetchBefore(parent, child);
  }
  // A copy keeps each list's index as it is, whatever the threshold.
  static size_t IndexCapacity(Node node, size_t /*threshold*/) {
    const ChildIndex *index = ChildLists::IndexOf(node);
    return index != nullptr ? index->capacity : 0;
  }

private:
  Node root;
  const ChildLists *lists;
};

inline TreeView TreeCore::View() const { return TreeView(root, lists); }

} // namespace stringtree::detail

#endif
