// Removal: unlinks a string's terminal node and restores the compressed
// shape around it, so the tree looks as if the string had never been added.
#include "tree/StringTree.h"

#include "tree/detail/Descent.h"
#include "tree/detail/Match.h"
#include "tree/detail/NodeView.h"

#include <string>
#include <vector>

namespace stringtree::detail {

namespace {

// The one sibling of terminal in parent's list, or null when there are more
// or none.
CStringTreeNode *OnlySibling(const CStringTreeNode *parent,
                             const CStringTreeNode *terminal) {
  CStringTreeNode *first = parent->child;
  CStringTreeNode *second = first != nullptr ? first->next : nullptr;
  if (second == nullptr || second->next != nullptr) {
    return nullptr;
  }
  return first == terminal ? second : first;
}

} // namespace

int32_t TreeCore::Remove(std::string_view text) {
  const int32_t count = DetachText(text);
  if (count != 0) {
    Changed();
  }
  return count;
}

// The cases, with the list of terminal's parent P after the removal:
//
// clang-format off
//   P -> [<NULL> (n, v)]        P becomes a leaf with the marker's count and
//                               value:  "in" -> [<NULL> (2, v)]  =>  "in" (2, v)
//   P -> [x (n, v) -> K]        P merges with its only child:
//                               "in" -> [sane (n, v) -> K]  =>  "insane" (n, v) -> K
//   anything else               P stays as it is (so does the root always)
// clang-format on
//
// The merged label is the only heap request, and it is made before anything
// changes.
int32_t TreeCore::DetachText(std::string_view text) {
  const Descent<const Node *> found =
      DescendExactly(TreeView(root, lists), text, [](const Node *) {});
  if (found.terminal == nullptr) {
    return 0;
  }
  Node *terminal = Own(found.terminal);
  Node *parent = Own(found.parent);
  Node *only = parent != root ? OnlySibling(parent, terminal) : nullptr;
  char *merged = only != nullptr && only->label != nullptr
                     ? lists.LabelFor(only, parent->label, only->label)
                     : nullptr;

  const int32_t count = terminal->count;
  lists.Unlink(parent, terminal);
  if (only != nullptr) {
    lists.AbsorbOnlyChild(parent, only, merged);
    parent->count = only->count;
    parent->userValue = only->userValue;
    ReleaseNode(only);
  }
  ReleaseNode(terminal);
  --stringCount;
  return count;
}

// The strings go one by one, each leaving the tree compressed; they are
// collected first, since a walk must not change the tree it walks.
size_t TreeCore::RemovePrefix(std::string_view prefix) {
  std::vector<std::string> doomed;
  auto collect = [&doomed](const char *text, size_t length, int32_t) {
    doomed.emplace_back(text, length);
    return true;
  };
  WalkPrefix(prefix, kObserveCase, collect);
  for (const std::string &text : doomed) {
    DetachText(text);
  }
  if (!doomed.empty()) {
    Changed();
  }
  return doomed.size();
}

} // namespace stringtree::detail
