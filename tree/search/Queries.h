// The answers built on the searches, over any node view: counts, caseless
// counts, longest prefixes, prefix walks and prefix runs. The tree and the
// mapped file both answer through these.
#ifndef STRINGTREE_TREE_SEARCH_QUERIES_H
#define STRINGTREE_TREE_SEARCH_QUERIES_H

#include "tree/search/Descent.h"
#include "tree/search/Match.h"
#include "tree/search/MatchPaths.h"
#include "tree/search/NodeView.h"
#include "tree/search/PathSteps.h"
#include "tree/search/Traversal.h"

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace stringtree::detail {

// The string spelled by the labels of path and then node.
template <typename View, typename Path>
void SpellPath(const View &view, const Path &path, typename View::Node node,
               std::string &text) {
  text.clear();
  for (size_t i = 0; i < path.size(); ++i) {
    AppendLabel(text, view.Label(path[i]));
  }
  if (const auto label = view.Label(node)) {
    AppendLabel(text, label);
  }
}

// Calls found(terminal) for each stored string equal to text with ASCII
// case ignored, in list order, until it returns false.
template <typename View, typename Found>
void ForEachCaseVariant(const View &view, std::string_view text,
                        Found &&found) {
  using Node = typename View::Node;
  MatchPaths(view, text, kIgnoreCase,
             OnCovers([&](Node node, bool exact, const auto &) {
               const Node terminal = exact ? TerminalAt(view, node) : Node{};
               return !terminal || found(terminal);
             }));
}

// The count of text, observing case: 0 when it is not stored. Needs only
// the members of the one-path descents (Descent.h).
template <typename View>
int32_t ExactCountOf(const View &view, std::string_view text) {
  const typename View::Node terminal = FindExactly(view, text);
  return terminal ? view.Count(terminal) : 0;
}

// The count of text; with case ignored, the first equal string's in list
// order.
template <typename View>
int32_t CountOf(const View &view, std::string_view text, bool caseSensitive) {
  using Node = typename View::Node;
  if (caseSensitive) {
    return ExactCountOf(view, text);
  }
  int32_t count = 0;
  ForEachCaseVariant(view, text, [&](Node terminal) {
    count = view.Count(terminal);
    return false;
  });
  return count;
}

// The sum over every string equal to text with case ignored, at most
// INT32_MAX.
template <typename View>
int32_t CountOfCaseVariants(const View &view, std::string_view text) {
  int64_t total = 0;
  ForEachCaseVariant(view, text, [&](typename View::Node terminal) {
    total += view.Count(terminal);
    return true;
  });
  return total < INT32_MAX ? static_cast<int32_t>(total) : INT32_MAX;
}

// Keeps in best the longest stored prefix offered, the first among equally
// long ones: Match{length, count, value}, count 0 when there is none.
template <typename Match, typename View>
auto KeepLongest(const View &view, Match &best) {
  return [&view, &best](typename View::Node node, size_t length) {
    const typename View::Node terminal = TerminalAt(view, node);
    if (terminal && (best.count == 0 || length > best.length)) {
      best = {length, view.Count(terminal), view.Value(terminal)};
    }
    return true;
  };
}

// The longest stored prefix of text observing case: one path, no search.
// Needs only the members of the one-path descents (Descent.h).
template <typename Match, typename View>
Match LongestExactPrefix(const View &view, std::string_view text) {
  Match best{0, 0, 0};
  FollowWholeLabels(view, text, KeepLongest(view, best));
  return best;
}

// The longest stored prefix of text, the first in list order among equally
// long ones.
template <typename Match, typename View>
Match LongestPrefix(const View &view, std::string_view text,
                    bool caseSensitive) {
  if (caseSensitive) {
    return LongestExactPrefix<Match>(view, text);
  }
  Match best{0, 0, 0};
  MatchPaths(view, text, kIgnoreCase, OnPrefixes(KeepLongest(view, best)));
  return best;
}

// The longest stored prefix of text that ends at a segment boundary of text:
// at its end, just before a separator byte, or just after one (so "/" and
// "/static/" route what lies below them). Routing by path segments:
// "/api/v2/admin" routes "/api/v2/admin/7" but not "/api/v2/administrator".
// Case is observed: one path, lengths that grow; needs only the members of
// the one-path descents.
template <typename Match, typename View>
Match LongestSegmentPrefix(const View &view, std::string_view text,
                           char separator) {
  using Node = typename View::Node;
  Match best{0, 0, 0};
  FollowWholeLabels(view, text, [&](Node node, size_t length) {
    if (length == text.size() || text[length] == separator ||
        (length != 0 && text[length - 1] == separator)) {
      if (const Node terminal = TerminalAt(view, node)) {
        best = {length, view.Count(terminal), view.Value(terminal)};
      }
    }
    return true;
  });
  return best;
}

// Calls spell(node, text) for each node where a match of prefix ends (one,
// or several when case is not observed), in list order, with text the
// string spelled down to it, until spell returns false; false when it did.
template <typename View, typename Spell>
bool ForEachPrefixTop(const View &view, std::string_view prefix,
                      bool caseSensitive, Spell &&spell) {
  using Node = typename View::Node;
  std::string text;
  bool stopped = false;
  MatchPaths(view, prefix, caseSensitive,
             OnCovers([&](Node node, bool, const auto &path) {
               SpellPath(view, path, node, text);
               stopped = !spell(node, text);
               return !stopped;
             }));
  return !stopped;
}

// Calls found(text, terminal) for every string that begins with prefix, in
// list order, until it returns false; false when it did.
template <typename View, typename Found>
bool ForEachPrefixed(const View &view, std::string_view prefix,
                     bool caseSensitive, Found &&found) {
  return ForEachPrefixTop(view, prefix, caseSensitive,
                          [&](typename View::Node node, std::string &text) {
                            return SpellStrings(view, node, text, found);
                          });
}

// Calls run(first, past) with two path cursors for each run of strings that
// begin with prefix, in list order: the whole subtree where the prefix ends,
// from its first string to the first one after it.
template <typename View, typename Run>
void ForEachPrefixRun(const View &view, std::string_view prefix,
                      bool caseSensitive, Run &&run) {
  using Node = typename View::Node;
  MatchPaths(view, prefix, caseSensitive,
             OnCovers([&](Node node, bool, const auto &path) {
               PathCursor<Node> first, past;
               if (!view.Label(node)) { // the root: every string
                 first.ToFirst(view);
                 if (first.Terminal()) {
                   run(std::move(first), std::move(past));
                 }
                 return true;
               }
               for (size_t i = 0; i < path.size(); ++i) {
                 first.Enter(view, path[i]);
               }
               first.Enter(view, node);
               past = first;
               first.DescendToFirst(view);
               past.SkipSubtree(view);
               run(std::move(first), std::move(past));
               return true;
             }));
}

} // namespace stringtree::detail

#endif
