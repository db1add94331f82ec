// A read-only view of a trie's nodes: the few questions every search asks,
// so that each algorithm over a trie is written once and serves any node
// layout that answers them: the searches (Descent.h, MatchPaths.h,
// Traversal.h, PathSteps.h, Queries.h, Ranking.h, NearSearch.h,
// PatternSearch.h), the copy into a tree
// (core/TreeCopy.h) and the file writer (file/FileWriter.h).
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
//   bool HasBounds() const                the bounds below are kept (else
//                                         they answer the highest possible)
//   int32_t CountBound(Node) const        at least the largest count at or
//   uint32_t ValueBound(Node) const       below the node, and the largest
//                                         value (a terminal's own); never
//                                         below a child's; the root's is
//                                         never asked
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
//   size_t IndexCapacity(Node, size_t threshold) const
//                                         for copying into a tree: the
//                                         capacity of the index the copy of
//                                         node's list gets (0: none); a list
//                                         of more than threshold labelled
//                                         children needs one
//
// TreeView (core/TreeView.h) answers them for the tree that CStringTree
// changes, SnapshotView (file/SnapshotView.h) for a mapped tree file.
#ifndef STRINGTREE_TREE_SEARCH_NODEVIEW_H
#define STRINGTREE_TREE_SEARCH_NODEVIEW_H

namespace stringtree::detail {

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
