// Search: the exact descent and the search over every matching path, and
// the counts, values, longest prefixes and prefix walks built on them.
#include "tree/StringTree.h"

#include "tree/detail/Descent.h"
#include "tree/detail/MatchPaths.h"
#include "tree/detail/NodeView.h"
#include "tree/detail/Traversal.h"

#include <cassert>
#include <climits>
#include <string>

namespace stringtree::detail {

namespace {

using ViewNode = TreeView::Node;

// The string spelled by the labels of path and then node.
template <typename Path>
void SpellPath(const TreeView &view, const Path &path, ViewNode node,
               std::string &text) {
  text.clear();
  for (size_t i = 0; i < path.size(); ++i) {
    text += view.Label(path[i]);
  }
  if (const char *label = view.Label(node)) {
    text += label;
  }
}

// Calls found(terminal) for each stored string equal to text with ASCII
// case ignored, in list order, until it returns false.
template <typename Found>
void ForEachCaseVariant(const TreeView &view, std::string_view text,
                        Found &&found) {
  MatchPaths(view, text, kIgnoreCase,
             OnCovers([&](ViewNode node, bool exact, const auto &) {
               const ViewNode terminal =
                   exact ? TerminalAt(view, node) : nullptr;
               return terminal == nullptr || found(terminal);
             }));
}

} // namespace

int32_t TreeCore::Count(std::string_view text, bool caseSensitive) const {
  const TreeView view = View();
  if (caseSensitive) {
    const ViewNode terminal = FindExactly(view, text);
    return terminal != nullptr ? view.Count(terminal) : 0;
  }
  int32_t count = 0; // the first equal string's in list order
  ForEachCaseVariant(view, text, [&](ViewNode terminal) {
    count = view.Count(terminal);
    return false;
  });
  return count;
}

int32_t TreeCore::CountIgnoringCase(std::string_view text) const {
  const TreeView view = View();
  int64_t total = 0;
  ForEachCaseVariant(view, text, [&](ViewNode terminal) {
    total += view.Count(terminal);
    return true;
  });
  return total < INT32_MAX ? static_cast<int32_t>(total) : INT32_MAX;
}

TreeCore::PrefixMatch TreeCore::LongestPrefixOf(std::string_view text,
                                                bool caseSensitive) const {
  const TreeView view = View();
  PrefixMatch best{0, 0, 0}; // the first in list order among the longest
  auto consider = [&](ViewNode node, size_t length) {
    const ViewNode terminal = TerminalAt(view, node);
    if (terminal != nullptr && (best.count == 0 || length > best.length)) {
      best = {length, view.Count(terminal), view.Value(terminal)};
    }
    return true;
  };
  if (caseSensitive) {
    FollowWholeLabels(view, text, consider); // one path: no search
  } else {
    MatchPaths(view, text, kIgnoreCase, OnPrefixes(consider));
  }
  return best;
}

const TreeCore::Node *TreeCore::FindExact(std::string_view text) const {
  return FindExactly(View(), text);
}

bool TreeCore::SetValue(std::string_view text, uint32_t value) {
  const Node *terminal = FindExact(text);
  if (terminal == nullptr) {
    return false;
  }
  SetValueAt(terminal, value);
  return true;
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
  // Every string at or below a node where the prefix runs out.
  std::string text;
  bool stopped = false;
  MatchPaths(view, prefix, caseSensitive,
             OnCovers([&](ViewNode node, bool, const auto &path) {
               SpellPath(view, path, node, text);
               stopped = !SpellStrings(view, node, text, found);
               return !stopped;
             }));
  return !stopped;
}

} // namespace stringtree::detail
