// Iteration and seeking: the public iterators over the path cursor, bounds,
// prefix ranges and Erase.
#include "tree/StringTree.h"

#include "tree/core/TreeView.h"
#include "tree/search/PathSteps.h"
#include "tree/search/Queries.h"
#include "tree/support/NoNul.h"

#include <cassert>
#include <stdexcept>
#include <string>
#include <utility>

using stringtree::detail::TreeView;

namespace {

constexpr char kClass[] = "CStringTree";

void CheckFresh(const stringtree::detail::TreeCore *core, uint64_t stamp) {
  assert(core != nullptr && stamp == core->Stamp() &&
         "CStringTree: iterator used after the tree changed");
  (void)core;
  (void)stamp;
}

} // namespace

// A default-made iterator, as a prefix range's end holds, reads as end().
const CStringTreeNode *CStringTree::const_iterator::Terminal() const {
  if (core != nullptr) {
    CheckFresh(core, stamp);
  }
  const CStringTreeNode *terminal = cursor.Terminal();
  stringtree::detail::CheckNotAtEnd(terminal == nullptr, kClass);
  return terminal;
}

std::string_view CStringTree::const_iterator::Text() const {
  Terminal();
  return cursor.Text();
}

int32_t CStringTree::const_iterator::Count() const { return Terminal()->count; }

uint32_t CStringTree::const_iterator::Value() const {
  return Terminal()->userValue;
}

CStringTree::const_iterator &CStringTree::const_iterator::operator++() {
  CheckFresh(core, stamp);
  cursor.Next(core->View());
  return *this;
}

CStringTree::const_iterator &CStringTree::const_iterator::operator--() {
  CheckFresh(core, stamp);
  assert((cursor.Terminal() != nullptr || core->Size() != 0) &&
         "CStringTree: --begin()");
  cursor.Previous(core->View());
  return *this;
}

void CStringTree::const_iterator::StepBack() {
  CheckFresh(core, stamp);
  cursor.StepBack(core->View());
}

void CStringTree::const_iterator::StepOn() {
  CheckFresh(core, stamp);
  cursor.StepOn(core->View());
}

CStringTree::const_iterator CStringTree::begin() const {
  const_iterator it = end();
  it.cursor.ToFirst(core.View());
  return it;
}

CStringTree::const_iterator CStringTree::Locate(std::string_view text) const {
  const_iterator it = end();
  it.cursor.ToExact(core.View(), text);
  stringtree::detail::NoNulIfMissed(it.cursor.Terminal(), text, kClass);
  return it;
}

bool CStringTree::SetValue(const_iterator it, uint32_t value) {
  CheckOwn(it, "CStringTree::SetValue");
  CheckFresh(it.core, it.stamp);
  if (it.cursor.Terminal() == nullptr) {
    return false;
  }
  core.SetValueAt(it.cursor.Terminal(), it.cursor.Text(), value);
  return true;
}

// An iterator of another tree (or of none) would have Erase unlink that
// tree's nodes from this one, and SetValue write that tree's node without
// raising its bounds: refused in every build, as it costs one compare.
void CStringTree::CheckOwn(const const_iterator &it, const char *call) const {
  if (it.core != &core) {
    throw std::invalid_argument(std::string(call) +
                                ": an iterator of another tree");
  }
}

// The string goes where the iterator stands. The iterator after it stays
// right, except that a merge the removal makes may take a node off its path:
// the node's parent then spells what it spelled.
CStringTree::const_iterator CStringTree::Erase(const_iterator it) {
  CheckOwn(it, "CStringTree::Erase");
  CheckFresh(it.core, it.stamp);
  if (it.cursor.Terminal() == nullptr) {
    return it; // end(): nothing to remove
  }
  const TreeView view = core.View();
  const_iterator next = it;
  next.cursor.Next(view);
  if (const CStringTreeNode *gone = core.RemoveTerminal(
          it.cursor.ParentOfLast(view), it.cursor.Terminal())) {
    next.cursor.Forget(gone);
  }
  next.stamp = core.Stamp();
  return next;
}

// A reversed range is refused before anything goes: the walk that finds
// the order passes only what the erase then removes. Each removal makes
// last stale, so the end of the range is known by its text.
CStringTree::const_iterator CStringTree::Erase(const_iterator first,
                                               const_iterator last) {
  CheckOwn(first, "CStringTree::Erase");
  CheckOwn(last, "CStringTree::Erase");
  CheckFresh(first.core, first.stamp);
  CheckFresh(last.core, last.stamp);
  if (first == last) {
    return first;
  }
  if (!first.cursor.Before(core.View(), last.cursor)) {
    throw std::invalid_argument(
        "CStringTree::Erase: a range whose last comes before its first");
  }
  if (last.cursor.Terminal() == nullptr) {
    while (first != end()) {
      first = Erase(first);
    }
    return first;
  }
  const std::string stop(last.cursor.Text());
  while (first.cursor.Text() != stop) {
    first = Erase(first);
  }
  return first;
}

CStringTree::const_iterator
CStringTree::LowerBound(std::string_view text) const {
  const_iterator it = end();
  it.cursor.ToLowerBound(
      core.View(), stringtree::detail::BoundText(core.Sorted(), text, kClass));
  return it;
}

CStringTree::const_iterator
CStringTree::UpperBound(std::string_view text) const {
  const_iterator it = end();
  it.cursor.ToUpperBound(
      core.View(), stringtree::detail::BoundText(core.Sorted(), text, kClass));
  return it;
}

// Each node where the prefix runs out gives one run of strings: its whole
// subtree, from the first string at or below it to the first after it.
CStringTree::PrefixRangeView
CStringTree::PrefixRange(std::string_view prefix, bool caseSensitive) const {
  PrefixRangeView range;
  stringtree::detail::ForEachPrefixRun(
      core.View(), stringtree::detail::NoNul(prefix, kClass), caseSensitive,
      [&](auto first, auto past) {
        const_iterator from = end(), to = end();
        from.cursor = std::move(first);
        to.cursor = std::move(past);
        range.Add(std::move(from), std::move(to));
      });
  return range;
}
