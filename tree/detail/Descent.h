// The exact descent: siblings begin with distinct bytes, so matching a text
// byte for byte can take only one path.
#ifndef STRINGTREE_TREE_DETAIL_DESCENT_H
#define STRINGTREE_TREE_DETAIL_DESCENT_H

#include "tree/detail/Match.h"

#include <string_view>

namespace stringtree::detail {

template <typename Node> struct Descent {
  Node terminal; // the end marker or leaf that stores the text, or null
  Node parent;   // the node whose list holds it, or where the path ended
};

// Follows text down from the root, calling step(node) for every node
// entered, the terminal included.
template <typename View, typename Step>
Descent<typename View::Node>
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

// Follows text down from the root as far as whole labels match, calling
// reached(node, length) for the root and for each node entered, whose string
// is text's first length bytes: the case-observing Prefix events of
// MatchPaths.h, along the one path there is.
template <typename View, typename Reached>
void FollowWholeLabels(const View &view, std::string_view text,
                       Reached &&reached) {
  using Node = typename View::Node;
  Node node = view.Root();
  size_t at = 0;
  reached(node, at);
  while (at < text.size()) {
    const Node child = view.Child(node, text[at]);
    const size_t length =
        child ? MatchLabel(view.Label(child), text.substr(at)) : 0;
    if (length == 0) {
      return;
    }
    at += length;
    reached(child, at);
    if (!view.HasChildren(child)) {
      return;
    }
    node = child;
  }
}

template <typename View>
typename View::Node FindExactly(const View &view, std::string_view text) {
  return DescendExactly(view, text, [](typename View::Node) {}).terminal;
}

} // namespace stringtree::detail

#endif
