// Copying a trie into a tree, from any node view: another tree or a tree
// file. List by list, each in its order, with no search per string.
#ifndef STRINGTREE_TREE_CORE_TREECOPY_H
#define STRINGTREE_TREE_CORE_TREECOPY_H

#include "tree/core/Bounds.h"
#include "tree/core/TreeCore.h"
#include "tree/search/Match.h"
#include "tree/support/SmallVector.h"

#include <string>

namespace stringtree::detail {

// List by list from the top, each copied in its order; the pairs of
// original and copy whose lists are still to copy wait on a stack. A
// branch takes the view's bounds (Bounds.h); a view that has none (a file
// of an older version) has them worked out once the copy is whole.
template <typename Source>
void TreeCore::CopyFromView(const Source &view, size_t strings) {
  using From = typename Source::Node;
  struct Pair {
    From from;
    Node *to;
  };
  SmallVector<Pair, 32> pending;
  pending.push_back({view.Root(), root});
  std::string text;
  while (!pending.empty()) {
    const Pair pair = pending.back();
    pending.pop_back();
    lists.CopyList(view, pair.from, pair.to, [&](From child) {
      // The child's own list is copied later; its place on the stack is
      // taken first, before anything is made that a failure would lose.
      const bool inner = view.HasChildren(child);
      if (inner) {
        pending.push_back({child, nullptr});
      }
      CStringTreeLabel label{0}; // an index comes with the list (CopyList)
      if (const auto original = view.Label(child)) {
        text.clear();
        AppendLabel(text, original);
        label = lists.PlainLabel(text);
      }
      Node *copy = NewNode(label);
      if (inner) {
        SetBounds(copy, view.CountBound(child), view.ValueBound(child));
      } else {
        copy->count = view.Count(child);
        copy->userValue = view.Value(child);
      }
      if (inner) {
        pending.back().to = copy;
      }
      return copy;
    });
  }
  if (!view.HasBounds()) {
    RecomputeBounds();
  }
  stringCount = strings;
  Changed();
}

} // namespace stringtree::detail

#endif
