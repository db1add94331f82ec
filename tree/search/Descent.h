// The exact descent: siblings begin with distinct bytes, so matching a text
// byte for byte can take only one path.
#ifndef STRINGTREE_TREE_SEARCH_DESCENT_H
#define STRINGTREE_TREE_SEARCH_DESCENT_H

#include "tree/search/Match.h"

#include <string_view>

namespace stringtree::detail {

template <typename Node> struct Descent {
  Node terminal; // the end marker or leaf that stores the text, or null
  Node parent;   // the node whose list holds it, or where the path ended
};

// Follows text down from the root, calling step(node) for every node
// entered, the terminal included.
template <typename View, typename Step>
[[gnu::always_inline]] inline Descent<typename View::Node>
DescendExactly(const View &view, std::string_view text, Step &&step) {
  using Node = typename View::Node;
  Node node = view.Root();
  while (!text.empty()) {
    const Node child = view.Child(node, text[0]);
    const size_t length = child ? MatchLabel(view.Label(child), text) : 0;
    if (length == 0) {
      return {Node{}, node};
    }
    text.remove_prefix(length);
    if (!view.HasChildren(child)) { // a leaf
      if (!text.empty()) {
        return {Node{}, node};
      }
      step(child);
      return {child, node};
    }
    step(child);
    node = child;
  }
  const Node marker = view.EndMarker(node);
  if (marker) {
    step(marker);
  }
  return {marker, node};
}

// Where a text ends in the tree: the node whose label it ends in or at the
// end of (every string at or below it begins with the text), and its parent.
template <typename Node> struct Covered {
  Node top;    // where the text ends, or null
  Node parent; // top's parent (null for the root)
};

// Follows text down from the root along the one path that observes case,
// calling reached(node, length) for the root and for each node whose whole
// label matched (its string is text's first length bytes): the Prefix
// events of MatchPaths.h. Returns the Cover event's node and its parent; a
// null node when no stored string begins with text. No stack: any depth.
template <typename View, typename Reached>
[[gnu::always_inline]] inline Covered<typename View::Node>
FollowWholeLabels(const View &view, std::string_view text, Reached &&reached) {
  using Node = typename View::Node;
  Node node = view.Root();
  size_t at = 0;
  reached(node, at);
  while (at < text.size()) {
    const Node child = view.Child(node, text[at]);
    if (!child) {
      return {Node{}, node};
    }
    const std::string_view rest = text.substr(at);
    const auto label = view.Label(child);
    const size_t k = CommonLength(label, rest);
    const bool wholeLabel = label[k] == '\0';
    if (wholeLabel) {
      reached(child, at + k);
    }
    if (k == rest.size()) {
      return {child, node}; // the text ends in or at the end of the label
    }
    if (!wholeLabel || !view.HasChildren(child)) {
      return {Node{}, node};
    }
    at += k;
    node = child;
  }
  return {node, Node{}}; // the empty text: the root
}

template <typename View>
typename View::Node FindExactly(const View &view, std::string_view text) {
  return DescendExactly(view, text, [](typename View::Node) {}).terminal;
}

} // namespace stringtree::detail

#endif
