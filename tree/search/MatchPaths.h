// The search over every path whose labels match a text, in list order and
// depth first. With case observed there is at most one such path; with ASCII
// case ignored a node may have two children that take the next byte (see
// CandidateSet.h), and the search tries both. Finds by case-blind text,
// case-blind counts, longest prefixes and prefix walks and ranges all come
// from here.
//
// The search tells a sink what it meets, and the sink answers false to stop:
//
//   Prefix(node, length)        node's string, of length bytes, matches the
//                               text's beginning: the root (length 0) and
//                               every labelled node whose label matched in
//                               whole;
//   Cover(node, exact, path)    the text ends within node's string, so every
//                               string at or below node begins like it;
//                               exact when node's string is as long as the
//                               text. The root when the text is empty. path
//                               gives the labelled nodes above node, from
//                               the root's child down (path.size(), path[i]).
//
//   text "ins", strings in, insane, inside:
//     root     Prefix(root, 0)
//     "in"     Prefix("in", 2)
//     "s"      Prefix("s", 3), Cover("s", exact, path {"in"})
#ifndef STRINGTREE_TREE_SEARCH_MATCHPATHS_H
#define STRINGTREE_TREE_SEARCH_MATCHPATHS_H

#include "tree/search/CandidateSet.h"
#include "tree/search/Match.h"
#include "tree/support/SmallVector.h"

#include <cstddef>
#include <string_view>

namespace stringtree::detail {

// Sinks that hear one kind of event, from a callable.
template <typename OnPrefix> struct PrefixSink {
  OnPrefix onPrefix;
  template <typename Node> bool Prefix(Node node, size_t length) {
    return onPrefix(node, length);
  }
  template <typename Node, typename Path> bool Cover(Node, bool, const Path &) {
    return true;
  }
};
template <typename OnCover> struct CoverSink {
  OnCover onCover;
  template <typename Node> bool Prefix(Node, size_t) { return true; }
  template <typename Node, typename Path>
  bool Cover(Node node, bool exact, const Path &path) {
    return onCover(node, exact, path);
  }
};
template <typename F> PrefixSink<F> OnPrefixes(F f) { return {f}; }
template <typename F> CoverSink<F> OnCovers(F f) { return {f}; }

template <typename View, typename Sink>
void MatchPaths(const View &view, std::string_view text, bool caseSensitive,
                Sink &&sink) {
  using Node = typename View::Node;
  struct Level {
    Node node; // the root or a labelled node whose label matched in whole
    size_t at; // the length of its string
    CandidateSet<Node> candidates;
  };
  struct Path {
    const SmallVector<Level, 32> &levels;
    size_t size() const { return levels.empty() ? 0 : levels.size() - 1; }
    Node operator[](size_t i) const { return levels[i + 1].node; }
  };
  SmallVector<Level, 32> levels;
  const Path path{levels};

  const Node root = view.Root();
  if (!sink.Prefix(root, 0)) {
    return;
  }
  if (text.empty()) {
    sink.Cover(root, true, path);
    return;
  }
  levels.push_back({root, 0, view.Candidates(root, text[0], caseSensitive)});
  while (!levels.empty()) {
    Level &level = levels.back();
    const Node child = level.candidates.Next();
    if (!child) {
      levels.pop_back();
      continue;
    }
    const size_t at = level.at;
    const std::string_view rest = text.substr(at);
    const auto label = view.Label(child);
    const size_t k = CommonLength(label, rest, caseSensitive);
    const bool wholeLabel = label[k] == '\0';
    if (k == rest.size()) { // the text ends here
      if ((wholeLabel && !sink.Prefix(child, at + k)) ||
          !sink.Cover(child, wholeLabel, path)) {
        return;
      }
      continue;
    }
    if (!wholeLabel) {
      continue; // the label leaves the text
    }
    if (!sink.Prefix(child, at + k)) {
      return;
    }
    if (view.HasChildren(child)) {
      levels.push_back(
          {child, at + k, view.Candidates(child, text[at + k], caseSensitive)});
    }
  }
}

} // namespace stringtree::detail

#endif
