// Search: Find, with an exact descent that follows one path, and the
// backtracking search that matching without regard to case needs.
#include "tree/StringTree.h"

#include "tree/AsciiCase.h"
#include "tree/detail/Match.h"

#include <cstring>
#include <vector>

using stringtree::AsciiToLower;
using stringtree::AsciiToUpper;
using stringtree::detail::ChildLists;
using stringtree::detail::MatchLabel;
using stringtree::detail::MatchLabelIgnoringCase;

int32_t CStringTree::Find(const char *text, bool caseSensitive) const {
  if (text == nullptr) {
    return 0;
  }
  const Node *node =
      caseSensitive ? FindExact(text, nullptr) : FindIgnoringCase(text);
  return node != nullptr ? node->count : 0;
}

// Exact matching can take only one path: siblings begin with distinct bytes.
// Returns the end marker or leaf that stores text, or null; *parent, when
// asked for, gets the node whose list holds it.
CStringTree::Node *CStringTree::FindExact(const char *text,
                                          Node **parent) const {
  Node *node = root;
  Node *found = nullptr;
  while (*text != '\0') {
    Node *child = lists.Find(node, *text, sorting);
    const size_t length = child != nullptr ? MatchLabel(child->label, text) : 0;
    if (length == 0) {
      return nullptr;
    }
    text += length;
    if (child->child == nullptr) {
      found = *text == '\0' ? child : nullptr; // a leaf
      break;
    }
    node = child;
  }
  if (*text == '\0' && found == nullptr) {
    found = ChildLists::EndMarkerOf(node, sorting);
  }
  if (parent != nullptr) {
    *parent = node;
  }
  return found;
}

namespace {

// One level of the backtracking search: the node reached, where the text
// goes on, and the children that may take the next byte in either case.
struct Level {
  const CStringTreeNode *node;
  size_t at;
  CStringTreeNode *candidates[2];
  size_t count;
  size_t next;
};

} // namespace

// Depth first, in list order: at each node only the (at most two) children
// that begin with the text's next byte in either case can match. The first
// path that spells the whole text and ends at an end marker or a leaf is the
// result. The levels live on the heap, one per node on the path.
CStringTree::Node *CStringTree::FindIgnoringCase(const char *text) const {
  const size_t length = std::strlen(text);
  std::vector<Level> path;
  auto enter = [&](const Node *node, size_t at) -> Node * {
    if (at == length) {
      return ChildLists::EndMarkerOf(node, sorting);
    }
    Level level{node, at, {nullptr, nullptr}, 0, 0};
    const char lower = AsciiToLower(text[at]);
    const char upper = AsciiToUpper(text[at]);
    if (lower == upper) {
      level.candidates[0] = lists.Find(node, lower, sorting);
      level.count = level.candidates[0] != nullptr ? 1 : 0;
    } else {
      level.count =
          lists.FindEither(node, upper, lower, sorting, level.candidates);
    }
    path.push_back(level);
    return nullptr;
  };

  if (Node *found = enter(root, 0)) {
    return found;
  }
  while (!path.empty()) {
    Level &level = path.back();
    if (level.next == level.count) {
      path.pop_back();
      continue;
    }
    Node *child = level.candidates[level.next++];
    const size_t at = level.at;
    const size_t matched = MatchLabelIgnoringCase(child->label, text + at);
    if (matched == 0) {
      continue;
    }
    if (child->child == nullptr) {
      if (at + matched == length) {
        return child; // a leaf that spells the text
      }
      continue;
    }
    if (Node *found = enter(child, at + matched)) {
      return found;
    }
  }
  return nullptr;
}
