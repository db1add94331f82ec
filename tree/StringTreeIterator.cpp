// Iteration and seeking: the public iterators over the path cursor, bounds,
// prefix ranges and Erase.
#include "tree/StringTree.h"

#include "tree/core/TreeView.h"
#include "tree/search/PathSteps.h"
#include "tree/search/Queries.h"

#include <cassert>
#include <stdexcept>
#include <string>
#include <utility>

using stringtree::detail::TreeView;

namespace {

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

const CStringTreeNode *CStringTree::const_iterator::Terminal() const {
  CheckFresh(core, stamp);
  const CStringTreeNode *terminal = cursor.Terminal();
  assert(terminal != nullptr && "CStringTree: end() dereferenced");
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

CStringTree::const_iterator CStringTree::begin() const {
  const_iterator it = end();
  it.cursor.ToFirst(core.View());
  return it;
}

CStringTree::const_iterator CStringTree::Locate(std::string_view text) const {
  const_iterator it = end();
  it.cursor.ToExact(core.View(), stringtree::detail::NoNul(text));
  return it;
}

bool CStringTree::SetValue(const_iterator it, uint32_t value) {
  CheckFresh(it.core, it.stamp);
  assert(it.core == &core && "CStringTree: an iterator of another tree");
  if (it.cursor.Terminal() == nullptr) {
    return false;
  }
  core.SetValueAt(it.cursor.Terminal(), it.cursor.Text(), value);
  return true;
}

// The string goes where the iterator stands. The iterator after it stays
// right, except that a merge the removal makes may take a node off its path:
// the node's parent then spells what it spelled.
// An iterator of another tree would unlink that tree's nodes from this one:
// refused in every build, as it costs one compare.
void CStringTree::CheckOwn(const const_iterator &it) const {
  if (it.core != &core) {
    throw std::invalid_argument("CStringTree::Erase: an iterator of another "
                                "tree");
  }
}

CStringTree::const_iterator CStringTree::Erase(const_iterator it) {
  CheckFresh(it.core, it.stamp);
  CheckOwn(it);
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

// Each removal makes last stale, so the end of the range is known by its
// text.
CStringTree::const_iterator CStringTree::Erase(const_iterator first,
                                               const_iterator last) {
  CheckFresh(last.core, last.stamp);
  CheckOwn(first);
  CheckOwn(last);
  if (last.cursor.Terminal() == nullptr) {
    while (first != end()) {
      first = Erase(first);
    }
    return first;
  }
  const std::string stop(last.cursor.Text());
  while (first.cursor.Text() != stop) {
    if (first.cursor.Terminal() == nullptr) {
      assert(!"CStringTree: Erase(first, last) with last before first");
      break; // erased to the end: last was not after first
    }
    first = Erase(first);
  }
  return first;
}

CStringTree::const_iterator
CStringTree::LowerBound(std::string_view text) const {
  const_iterator it = end();
  it.cursor.ToLowerBound(core.View(), BoundText(core, text));
  return it;
}

CStringTree::const_iterator
CStringTree::UpperBound(std::string_view text) const {
  const_iterator it = end();
  it.cursor.ToUpperBound(core.View(), BoundText(core, text));
  return it;
}

// Each node where the prefix runs out gives one run of strings: its whole
// subtree, from the first string at or below it to the first after it.
CStringTree::PrefixRangeView
CStringTree::PrefixRange(std::string_view prefix, bool caseSensitive) const {
  PrefixRangeView range;
  stringtree::detail::ForEachPrefixRun(
      core.View(), stringtree::detail::NoNul(prefix), caseSensitive,
      [&](auto first, auto past) {
        const_iterator from = end(), to = end();
        from.cursor = std::move(first);
        to.cursor = std::move(past);
        range.Add(std::move(from), std::move(to));
      });
  return range;
}
