// A read-only view of a trie's nodes: the few questions every search asks,
// so that each search algorithm is written once (Descent.h, MatchPaths.h,
// Traversal.h, PathSteps.h) and serves any node layout that answers them.
//
// A view is a copyable type with a node handle `Node` (a pointer or a small
// value; a null handle converts to false) and these members:
//
//   Node Root() const                     never a result; has no label
//   bool Sorted() const                   lists in signed byte order
//   Label(Node) const                     a const char * or a type that
//                                         reads like one (Match.h); null:
//                                         the root or an end marker
//   bool HasChildren(Node) const
//   int32_t Count(Node) const             of a terminal: end marker or leaf
//   uint32_t Value(Node) const
//   Node Child(Node parent, char c) const the labelled child beginning with c
//   CandidateSet<Node> Candidates(Node parent, char c, bool caseSensitive)
//   Node EndMarker(Node parent) const
//   Node First(Node parent) const         list order
//   Node Last(Node parent) const
//   Node Next(Node parent, Node child) const
//   Node Previous(Node parent, Node child) const
//   Node FirstNotBelow(Node parent, char c) const   sorted lists only: the
//                                         first labelled child whose first
//                                         byte is not below c
//   void PrefetchNode(Node), PrefetchLabel(Node),
//        PrefetchBefore(Node parent, Node child)     hints, may do nothing
//   size_t IndexCapacity(Node) const      for copying into a tree: the index
//                                         its list gets (0: none)
//
// TreeView answers them for the tree that CStringTree changes.
#ifndef STRINGTREE_TREE_SEARCH_NODEVIEW_H
#define STRINGTREE_TREE_SEARCH_NODEVIEW_H

#include "tree/StringTreeNode.h"
#include "tree/search/CandidateSet.h"
#include "tree/core/ChildIndex.h"
#include "tree/core/ChildLists.h"
#include "tree/core/TreeCore.h"

#include <cstddef>
#include <cstdint>

namespace stringtree::detail {

class TreeView {
public:
  using Node = const CStringTreeNode *;

  TreeView(Node root, const ChildLists &lists) : root(root), lists(&lists) {}

  Node Root() const { return root; }
  bool Sorted() const { return lists->Sorted(); }
  static const char *Label(Node node) { return node->label.Text(); }
  static bool HasChildren(Node node) { return node->child != nullptr; }
  static int32_t Count(Node node) { return node->count; }
  static uint32_t Value(Node node) { return node->userValue; }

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
  // The capacity of node's index; 0 when its list has none.
  static size_t IndexCapacity(Node node) {
    const ChildIndex *index = ChildLists::IndexOf(node);
    return index != nullptr ? index->capacity : 0;
  }

private:
  Node root;
  const ChildLists *lists;
};

inline TreeView TreeCore::View() const { return TreeView(root, lists); }

// The terminal that stores the string spelled down to node: node itself when
// it is a leaf, otherwise its end marker (null when it has none; the root is
// never a leaf).
template <typename View>
typename View::Node TerminalAt(const View &view, typename View::Node node) {
  if (!view.HasChildren(node) && view.Label(node)) { // the cheaper test first
    return node;
  }
  return view.EndMarker(node);
}

} // namespace stringtree::detail

#endif
