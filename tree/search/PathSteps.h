// Iterator steps and seeking over a node view (NodeView.h): the steps of
// PathCursor.
#ifndef STRINGTREE_TREE_SEARCH_PATHSTEPS_H
#define STRINGTREE_TREE_SEARCH_PATHSTEPS_H

#include "tree/search/Descent.h"
#include "tree/search/Match.h"
#include "tree/search/PathCursor.h"
#include "tree/support/ByteOrder.h"

#include <cassert>
#include <cstring>

namespace stringtree::detail {

template <typename Node>
template <typename View>
Node PathCursor<Node>::ParentOfLast(const View &view) const {
  return path.size() >= 2 ? path[path.size() - 2].node : view.Root();
}

template <typename Node>
template <typename View>
void PathCursor<Node>::Enter(const View &view, Node node) {
  path.push_back({node, text.size()});
  if (const auto label = view.Label(node)) {
    AppendLabel(text, label);
  }
}

// A labelled node with children is never a terminal; below it the child
// that pick chooses (the first or the last) leads on.
template <typename Node>
template <typename View, typename Pick>
void PathCursor<Node>::DescendBy(const View &view, Pick pick) {
  for (Node node = path.back().node; view.Label(node) && view.HasChildren(node);
       node = path.back().node) {
    Enter(view, pick(node));
  }
}

template <typename Node>
template <typename View>
void PathCursor<Node>::DescendToFirst(const View &view) {
  DescendBy(view, [&view](Node node) { return view.First(node); });
}

template <typename Node>
template <typename View>
void PathCursor<Node>::DescendToLast(const View &view) {
  DescendBy(view, [&view](Node node) { return view.Last(node); });
}

template <typename Node>
template <typename View>
void PathCursor<Node>::ToFirst(const View &view) {
  Clear();
  if (const Node first = view.First(view.Root())) {
    Enter(view, first);
    DescendToFirst(view);
  }
}

template <typename Node>
template <typename View>
void PathCursor<Node>::ToLast(const View &view) {
  Clear();
  if (const Node last = view.Last(view.Root())) {
    Enter(view, last);
    DescendToLast(view);
  }
}

template <typename Node>
template <typename View>
void PathCursor<Node>::SkipSubtree(const View &view) {
  while (!path.empty()) {
    const Node node = path.back().node;
    const Node parent = ParentOfLast(view);
    text.Truncate(path.back().textLength);
    path.pop_back();
    if (const Node next = view.Next(parent, node)) {
      PrefetchSiblings(view, parent, next);
      Enter(view, next);
      DescendToFirst(view);
      return;
    }
  }
}

// A walk along a list waits on each sibling and then on its label. Asking,
// while entering next, for the label of the sibling after it and for the
// node two after it overlaps those waits with the steps before: that
// sibling's node was asked for a step earlier, so reading its label pointer
// rarely waits.
template <typename Node>
template <typename View>
void PathCursor<Node>::PrefetchSiblings(const View &view, Node parent,
                                        Node next) {
  if (const Node after = view.Next(parent, next)) {
    view.PrefetchLabel(after);
    if (const Node later = view.Next(parent, after)) {
      view.PrefetchNode(later);
    }
  }
}

template <typename Node>
template <typename View>
void PathCursor<Node>::Next(const View &view) {
  SkipSubtree(view); // a terminal has nothing below it
}

template <typename Node>
template <typename View>
void PathCursor<Node>::Previous(const View &view) {
  const bool atEnd = path.empty();
  StepBack(view);
  assert((atEnd || !path.empty()) && "CStringTree: --begin()");
  (void)atEnd;
}

// The string before: the last one under the previous sibling, or, at the
// front of a list, the one before the parent (a parent is never terminal).
template <typename Node>
template <typename View>
void PathCursor<Node>::StepBack(const View &view) {
  if (path.empty()) {
    ToLast(view);
    return;
  }
  while (!path.empty()) {
    const Node node = path.back().node;
    const Node parent = ParentOfLast(view);
    const Node before = view.Previous(parent, node);
    text.Truncate(path.back().textLength);
    path.pop_back();
    if (before) {
      view.PrefetchBefore(parent, before);
      Enter(view, before);
      DescendToLast(view);
      return;
    }
  }
}

template <typename Node>
template <typename View>
void PathCursor<Node>::StepOn(const View &view) {
  if (path.empty()) {
    ToFirst(view);
  } else {
    Next(view);
  }
}

// At each node, the end marker (the string so far) comes before any longer
// text, and the children in ascending order are either wholly before the
// wanted text, wholly after it, or the one whose label is a prefix of it, to
// descend into.
template <typename Node>
template <typename View>
void PathCursor<Node>::ToLowerBound(const View &view, std::string_view wanted) {
  Clear();
  Node node = view.Root();
  for (;;) {
    if (wanted.empty()) { // everything at or below node is not less
      if (const Node first = view.First(node)) {
        Enter(view, first);
        DescendToFirst(view);
      } else {
        SkipSubtree(view);
      }
      return;
    }
    const Node child = view.FirstNotBelow(node, wanted[0]);
    if (!child) { // everything below node is less
      SkipSubtree(view);
      return;
    }
    Enter(view, child);
    const auto label = view.Label(child);
    const size_t k = CommonLength(label, wanted);
    if (label[k] != '\0') { // child's string leaves the text at k
      if (k == wanted.size() || ByteLess(wanted[k], label[k])) {
        DescendToFirst(view);
      } else {
        SkipSubtree(view);
      }
      return;
    }
    wanted.remove_prefix(k);
    if (!view.HasChildren(child)) { // a leaf that is a prefix of text
      if (!wanted.empty()) {
        SkipSubtree(view);
      }
      return;
    }
    node = child;
  }
}

template <typename Node>
template <typename View>
void PathCursor<Node>::ToUpperBound(const View &view, std::string_view wanted) {
  ToLowerBound(view, wanted);
  if (Terminal() && Text() == wanted) {
    Next(view);
  }
}

template <typename Node>
template <typename View>
void PathCursor<Node>::ToExact(const View &view, std::string_view wanted) {
  Clear();
  const Descent<Node> found =
      DescendExactly(view, wanted, [&](Node node) { Enter(view, node); });
  if (!found.terminal) {
    Clear();
  }
}

// Two paths to different terminals part at some level, as a terminal has
// nothing below it; there both nodes are in one list.
template <typename Node>
template <typename View>
bool PathCursor<Node>::Before(const View &view, const PathCursor &other) const {
  if (path.empty() || other.path.empty()) {
    return other.path.empty() && !path.empty();
  }
  size_t level = 0;
  while (path[level].node == other.path[level].node) {
    if (++level == path.size() || level == other.path.size()) {
      return false; // the same string
    }
  }
  const Node parent = level == 0 ? view.Root() : path[level - 1].node;
  const Node wanted = other.path[level].node;
  for (Node node = view.Next(parent, path[level].node); node;
       node = view.Next(parent, node)) {
    if (node == wanted) {
      return true;
    }
  }
  return false;
}

template <typename Node> void PathCursor<Node>::Forget(Node node) {
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i].node == node) {
      path.Erase(i);
      return;
    }
  }
}

} // namespace stringtree::detail

#endif
