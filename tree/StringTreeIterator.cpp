// Iteration and seeking: the public iterators over the path cursor, bounds,
// prefix ranges and Erase.
#include "tree/StringTree.h"

#include "tree/detail/MatchPaths.h"
#include "tree/detail/NodeView.h"
#include "tree/detail/PathSteps.h"

#include <cassert>
#include <stdexcept>
#include <string>
#include <utility>

using stringtree::detail::TreeView;

namespace {

TreeView ViewOf(const stringtree::detail::TreeCore &core) {
  return TreeView(core.Root(), core.Lists());
}

void CheckFresh(const stringtree::detail::TreeCore *core, uint64_t stamp) {
  assert(core != nullptr && stamp == core->Stamp() &&
         "CStringTree: iterator used after the tree changed");
  (void)core;
  (void)stamp;
}

// Bounds need the order of sorted lists, and a text that can be stored.
std::string_view BoundText(const stringtree::detail::TreeCore &core,
                           std::string_view text) {
  if (!core.Sorted()) {
    throw std::logic_error("CStringTree: LowerBound and UpperBound need "
                           "sorting on");
  }
  return stringtree::detail::NoNul(text);
}

} // namespace

CStringTree::const_iterator::reference
CStringTree::const_iterator::operator*() const {
  CheckFresh(core, stamp);
  const CStringTreeNode *terminal = cursor.Terminal();
  assert(terminal != nullptr && "CStringTree: end() dereferenced");
  entry = Entry{cursor.Text(), terminal->count, terminal->userValue};
  return entry;
}

CStringTree::const_iterator &CStringTree::const_iterator::operator++() {
  CheckFresh(core, stamp);
  cursor.Next(ViewOf(*core));
  return *this;
}

CStringTree::const_iterator &CStringTree::const_iterator::operator--() {
  CheckFresh(core, stamp);
  assert((cursor.Terminal() != nullptr || core->Root()->child != nullptr) &&
         "CStringTree: --begin()");
  cursor.Previous(ViewOf(*core));
  return *this;
}

CStringTree::const_iterator CStringTree::end() const {
  const_iterator it;
  it.core = &core;
  it.stamp = core.Stamp();
  return it;
}

CStringTree::const_iterator CStringTree::begin() const {
  const_iterator it = end();
  it.cursor.ToFirst(ViewOf(core));
  return it;
}

// The next string is found again by its text once this one is gone, since
// the removal may merge the nodes on its path.
CStringTree::const_iterator CStringTree::Erase(const_iterator it) {
  const std::string removed(it->text);
  const_iterator next = it;
  ++next;
  const bool last = next == end();
  const std::string nextText = last ? std::string() : std::string(next->text);
  Remove(removed);
  if (last) {
    return end();
  }
  const_iterator found = end();
  found.cursor.ToExact(ViewOf(core), nextText);
  return found;
}

CStringTree::const_iterator
CStringTree::LowerBound(std::string_view text) const {
  const_iterator it = end();
  it.cursor.ToLowerBound(ViewOf(core), BoundText(core, text));
  return it;
}

CStringTree::const_iterator
CStringTree::UpperBound(std::string_view text) const {
  const_iterator it = end();
  it.cursor.ToUpperBound(ViewOf(core), BoundText(core, text));
  return it;
}

// Each node where the prefix runs out gives one run of strings: its whole
// subtree, from the first string at or below it to the first after it.
CStringTree::PrefixRangeView
CStringTree::PrefixRange(std::string_view prefix, bool caseSensitive) const {
  PrefixRangeView range;
  const TreeView view = ViewOf(core);
  stringtree::detail::MatchPaths(
      view, stringtree::detail::NoNul(prefix), caseSensitive,
      stringtree::detail::OnCovers(
          [&](TreeView::Node node, bool, const auto &path) {
            if (view.Label(node) == nullptr) { // the root: every string
              if (begin() != end()) {
                range.spans.emplace_back(begin(), end());
              }
              return true;
            }
            const_iterator first = end();
            for (size_t i = 0; i < path.size(); ++i) {
              first.cursor.Enter(view, path[i]);
            }
            first.cursor.Enter(view, node);
            const_iterator past = first;
            first.cursor.DescendToFirst(view);
            past.cursor.SkipSubtree(view);
            range.spans.emplace_back(std::move(first), std::move(past));
            return true;
          }));
  return range;
}

CStringTree::PrefixRangeView::iterator
CStringTree::PrefixRangeView::begin() const {
  iterator it;
  it.range = this;
  it.span = 0;
  if (!spans.empty()) {
    it.at = spans.front().first;
  }
  return it;
}

CStringTree::PrefixRangeView::iterator
CStringTree::PrefixRangeView::end() const {
  iterator it;
  it.range = this;
  it.span = spans.size();
  return it;
}

CStringTree::PrefixRangeView::iterator &
CStringTree::PrefixRangeView::iterator::operator++() {
  ++at;
  if (at == range->spans[span].second) {
    ++span;
    at = span < range->spans.size() ? range->spans[span].first
                                    : const_iterator();
  }
  return *this;
}
