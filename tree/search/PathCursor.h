// The path an iterator keeps: every node from the root's child down to a
// terminal (an end marker or a leaf), and the string they spell. An empty
// path stands past the last string. The steps over it are in PathSteps.h.
#ifndef STRINGTREE_TREE_SEARCH_PATHCURSOR_H
#define STRINGTREE_TREE_SEARCH_PATHCURSOR_H

#include "tree/support/SmallVector.h"

#include <cstddef>
#include <string_view>

namespace stringtree::detail {

template <typename Node> class PathCursor {
public:
  // The terminal the path ends at, null past the end.
  Node Terminal() const { return path.empty() ? Node{} : path.back().node; }
  std::string_view Text() const { return {text.data(), text.size()}; }

  // The first or the last string of the tree; past the end when it is empty.
  template <typename View> void ToFirst(const View &view);
  template <typename View> void ToLast(const View &view);
  // The string after (before) this one; Next past the last one ends the path,
  // Previous from there goes to the last one.
  template <typename View> void Next(const View &view);
  template <typename View> void Previous(const View &view);
  // The steps of a walk backwards, where the empty path also stands before
  // the first string: StepBack is Previous, and before the first one ends the
  // path; StepOn is Next, and from the end goes to the first one.
  template <typename View> void StepBack(const View &view);
  template <typename View> void StepOn(const View &view);
  // The first string not less than text in signed byte order; sorted lists.
  template <typename View>
  void ToLowerBound(const View &view, std::string_view wanted);
  // The first string greater than text; sorted lists.
  template <typename View>
  void ToUpperBound(const View &view, std::string_view wanted);
  // The stored string equal to text; past the end when there is none.
  template <typename View>
  void ToExact(const View &view, std::string_view wanted);
  // Appends node, a child of the path's last node (or of the root), to the
  // path.
  template <typename View> void Enter(const View &view, Node node);
  // The node whose list holds the path's last node: the root at the top.
  template <typename View> Node ParentOfLast(const View &view) const;
  // Down to the first string at or below the path's last node.
  template <typename View> void DescendToFirst(const View &view);
  // To the first string after everything at or below the path's last node.
  template <typename View> void SkipSubtree(const View &view);
  // Whether this string comes before other's, of the same tree, in list
  // order (past the end comes after every string). Walks the list where
  // the two paths part, from this path's node towards other's: each node
  // passed holds a string between the two.
  template <typename View>
  bool Before(const View &view, const PathCursor &other) const;
  // The merge of a removal took node out of the tree: its parent, the node
  // before it on the path, now spells what it spelled.
  void Forget(Node node);
  void Clear() {
    path.Clear();
    text.Clear();
  }

private:
  struct Step {
    Node node;
    size_t textLength; // of the string above node
  };
  template <typename View> void DescendToLast(const View &view);
  template <typename View>
  void PrefetchSiblings(const View &view, Node parent, Node next);
  template <typename View, typename Pick>
  void DescendBy(const View &view, Pick pick);

  // Paths up to 16 levels and texts up to 64 bytes stay inside.
  SmallVector<Step, 16> path;
  SmallVector<char, 64> text;
};

} // namespace stringtree::detail

#endif
