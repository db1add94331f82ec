// The tree's searches: each a call of the one written over any node view
// (search/Queries.h, search/Descent.h) with the tree's view, and SetValue,
// the one search that writes.
#include "tree/core/TreeCore.h"

#include "tree/core/TreeView.h"
#include "tree/search/Queries.h"

#include <cassert>
#include <string>

namespace stringtree::detail {

using ViewNode = TreeView::Node;

int32_t TreeCore::Count(std::string_view text, bool caseSensitive) const {
  return CountOf(View(), text, caseSensitive);
}

int32_t TreeCore::CountIgnoringCase(std::string_view text) const {
  return CountOfCaseVariants(View(), text);
}

TreeCore::PrefixMatch TreeCore::LongestPrefixOf(std::string_view text,
                                                bool caseSensitive) const {
  return LongestPrefix<PrefixMatch>(View(), text, caseSensitive);
}

TreeCore::PrefixMatch TreeCore::LongestSegmentPrefixOf(std::string_view text,
                                                       char separator) const {
  return LongestSegmentPrefix<PrefixMatch>(View(), text, separator);
}

const TreeCore::Node *TreeCore::FindExact(std::string_view text) const {
  return FindExactly(View(), text);
}

// One walk down, keeping the branches passed, so that raising the bounds
// above the string seldom walks again.
bool TreeCore::SetValue(std::string_view text, uint32_t value) {
  const TreeView view = View();
  Way way;
  const Descent<ViewNode> found =
      DescendExactly(view, text, [&](ViewNode node) {
        if (view.HasChildren(node)) {
          way.Keep(Own(node));
        }
      });
  if (!found.terminal) {
    return false;
  }
  Own(found.terminal)->userValue = value;
  if (found.parent != root && RaiseValueUp(way, Own(found.parent), value)) {
    RaiseAlong(text, 0, value);
  }
  return true;
}

void TreeCore::SetValueAt(const Node *terminal, std::string_view text,
                          uint32_t value) {
  Own(terminal)->userValue = value;
  RaiseAlong(text, 0, value);
}

bool TreeCore::Walk(std::string_view prefix, bool caseSensitive,
                    RawVisitor visit, void *context) const {
  const TreeView view = View();
  const uint64_t stampBefore = stamp;
  auto found = [&](const std::string &text, ViewNode terminal) {
    const bool goOn = visit(context, text.c_str(), text.size(),
                            view.Count(terminal), view.Value(terminal));
    assert(stamp == stampBefore &&
           "ForEachWithPrefix: the visitor changed the tree it walks");
    (void)stampBefore;
    return goOn;
  };
  return ForEachPrefixed(view, prefix, caseSensitive, found);
}

} // namespace stringtree::detail
