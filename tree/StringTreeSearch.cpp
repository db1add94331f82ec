// Search: Find, with an exact descent that follows one path, and the
// backtracking search over every path that matches a text (needed when case
// is ignored); the counts, values and longest prefixes built on them.
#include "tree/StringTree.h"

#include "tree/AsciiCase.h"
#include "tree/detail/Descent.h"
#include "tree/detail/Match.h"

#include <climits>
#include <cstring>
#include <vector>

using stringtree::detail::ChildLists;
using stringtree::detail::MatchLabel;

int32_t CStringTree::Find(const char *text, bool caseSensitive) const {
  return text != nullptr ? CountOf(text, caseSensitive) : 0;
}

int32_t CStringTree::Find(std::string_view text, bool caseSensitive) const {
  CheckNoNul(text);
  return CountOf(text, caseSensitive);
}

int32_t CStringTree::CountOf(std::string_view text, bool caseSensitive) const {
  const Node *node =
      caseSensitive ? FindExact(text, nullptr) : FindIgnoringCase(text);
  return node != nullptr ? node->count : 0;
}

// Returns the end marker or leaf that stores text, or null; *parent, when
// asked for, gets the node whose list holds it.
CStringTree::Node *CStringTree::FindExact(std::string_view text,
                                          Node **parent) const {
  const stringtree::detail::Descent descent =
      stringtree::detail::DescendExactly(root, lists, sorting, text,
                                         [](const Node *) {});
  if (parent != nullptr) {
    *parent = descent.parent;
  }
  return descent.terminal;
}

namespace {

// One level of the backtracking search: where the text goes on, and the
// children that may take its next byte.
struct Level {
  size_t at;
  stringtree::detail::CandidateSet candidates;
};

// Calls found(terminal, length) for stored strings whose bytes match the
// beginning of text (ASCII letters of either case unless caseSensitive), in
// list order, depth first: with everyPrefix, for every such string; without,
// only for those as long as text. found returns false to stop. At each node
// only the (at most two) children that begin with the next byte in either
// case can match. The levels live on the heap, one per node on the path.
template <typename Found>
void SearchPaths(const CStringTreeNode *root, const ChildLists &lists,
                 bool sorted, std::string_view text, bool caseSensitive,
                 bool everyPrefix, Found &&found) {
  std::vector<Level> path;
  // False when found asked to stop.
  auto enter = [&](const CStringTreeNode *node, size_t at) {
    if (everyPrefix || at == text.size()) {
      if (const CStringTreeNode *marker =
              ChildLists::EndMarkerOf(node, sorted)) {
        if (!found(marker, at)) {
          return false;
        }
      }
    }
    if (at == text.size()) {
      return true;
    }
    const Level level{at,
                      lists.Candidates(node, text[at], caseSensitive, sorted)};
    if (!level.candidates.Empty()) {
      path.push_back(level);
    }
    return true;
  };

  if (!enter(root, 0)) {
    return;
  }
  while (!path.empty()) {
    Level &level = path.back();
    const CStringTreeNode *child = level.candidates.Next();
    if (child == nullptr) {
      path.pop_back();
      continue;
    }
    const size_t at = level.at;
    const size_t matched =
        MatchLabel(child->label, text.substr(at), caseSensitive);
    if (matched == 0) {
      continue;
    }
    if (child->child == nullptr) { // a leaf
      if ((everyPrefix || at + matched == text.size()) &&
          !found(child, at + matched)) {
        return;
      }
      continue;
    }
    if (!enter(child, at + matched)) {
      return;
    }
  }
}

} // namespace

// The first path in list order that spells the whole text and ends at an
// end marker or a leaf.
CStringTree::Node *CStringTree::FindIgnoringCase(std::string_view text) const {
  const Node *result = nullptr;
  SearchPaths(root, lists, sorting, text, false, false,
              [&result](const Node *terminal, size_t) {
                result = terminal;
                return false;
              });
  return const_cast<Node *>(result);
}

int32_t CStringTree::CountIgnoringCase(std::string_view text) const {
  CheckNoNul(text);
  int64_t total = 0;
  SearchPaths(root, lists, sorting, text, false, false,
              [&total](const Node *terminal, size_t) {
                total += terminal->count;
                return true;
              });
  return total < INT32_MAX ? static_cast<int32_t>(total) : INT32_MAX;
}

CStringTree::PrefixMatch
CStringTree::LongestPrefixOf(std::string_view text, bool caseSensitive) const {
  CheckNoNul(text);
  PrefixMatch best{0, 0};
  SearchPaths(root, lists, sorting, text, caseSensitive, true,
              [&best](const Node *terminal, size_t length) {
                if (best.count == 0 || length > best.length) {
                  best = {length, terminal->count};
                }
                return true;
              });
  return best;
}

bool CStringTree::SetValue(std::string_view text, uint32_t value) {
  CheckNoNul(text);
  Node *terminal = FindExact(text, nullptr);
  if (terminal == nullptr) {
    return false;
  }
  terminal->userValue = value;
  return true;
}

std::optional<uint32_t> CStringTree::Value(std::string_view text) const {
  CheckNoNul(text);
  const Node *terminal = FindExact(text, nullptr);
  if (terminal == nullptr) {
    return std::nullopt;
  }
  return terminal->userValue;
}
