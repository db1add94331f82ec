// Walks over the nodes below a node, in list order and without recursion: a
// stack of sibling cursors, one per level.
#ifndef STRINGTREE_TREE_SEARCH_TRAVERSAL_H
#define STRINGTREE_TREE_SEARCH_TRAVERSAL_H

#include "tree/support/SmallVector.h"

#include "tree/search/Match.h"

#include <cstddef>
#include <string>
#include <type_traits>

namespace stringtree::detail {

// Calls visit(node, depth) for every node below top, each before its
// children; top's children have depth 0. A node's children are looked up
// after its visit. A visit that returns bool stops the walk with false; the
// result is false when it did.
template <typename View, typename Visit>
bool ForEachBelow(const View &view, typename View::Node top, Visit &&visit) {
  using Node = typename View::Node;
  struct Cursor {
    Node parent;
    Node node; // the next one to visit; null when the list is done
  };
  StackOf<Cursor, 32> cursors;
  if (const Node first = view.First(top)) {
    cursors.push_back({top, first});
  }
  while (!cursors.empty()) {
    Cursor &cursor = cursors.back();
    const Node node = cursor.node;
    if (!node) {
      cursors.pop_back();
      continue;
    }
    cursor.node = view.Next(cursor.parent, node);
    if constexpr (std::is_same_v<decltype(visit(node, size_t{})), bool>) {
      if (!visit(node, cursors.size() - 1)) {
        return false;
      }
    } else {
      visit(node, cursors.size() - 1);
    }
    if (const Node first = view.First(node)) {
      cursors.push_back({node, first});
    }
  }
  return true;
}

// Calls found(text, terminal) for every stored string at or below top, in
// list order, where text holds the string spelled down to top on entry and
// each string in turn (NUL-terminated through c_str()). found returns false
// to stop; the result is false when it did.
template <typename View, typename Found>
bool SpellStrings(const View &view, typename View::Node top, std::string &text,
                  Found &&found) {
  using Node = typename View::Node;
  if (view.Label(top) && !view.HasChildren(top)) {
    return found(text, top); // a leaf
  }
  SmallVector<size_t, 32> lengths; // of the string above each depth
  lengths.push_back(text.size());
  return ForEachBelow(view, top, [&](Node node, size_t depth) {
    while (lengths.size() > depth + 1) {
      lengths.pop_back();
    }
    text.resize(lengths.back());
    const auto label = view.Label(node);
    if (!label) {
      return static_cast<bool>(found(text, node));
    }
    AppendLabel(text, label);
    if (view.HasChildren(node)) {
      lengths.push_back(text.size());
      return true;
    }
    return static_cast<bool>(found(text, node));
  });
}

} // namespace stringtree::detail

#endif
