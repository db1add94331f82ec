// Removal: unlinks a string's terminal node and restores the compressed
// shape around it, so the tree looks as if the string had never been added.
#include "tree/StringTree.h"

#include <cstring>
#include <string>
#include <vector>

using stringtree::detail::ChildLists;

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

// The cases, with the list of terminal's parent P after the removal:
//
//   P -> [<NULL> (n, v)]        P becomes a leaf with the marker's count
//                               and value:
//                                 "in" -> [<NULL> (2, v)]  =>  "in" (2, v)
//   P -> [x (n, v) -> K]        P merges with its only child (no marker):
//                                 "in" -> [sane (n, v) -> K]  =>  "insane" (n,
//                                 v) -> K
//   anything else               P stays as it is (so does the root always)
//
// The merged label is the only heap request, and it is made before anything
// changes.
int32_t CStringTree::Remove(const char *text) {
  return text != nullptr ? RemoveCounted(text) : 0;
}

int32_t CStringTree::Remove(std::string_view text) {
  CheckNoNul(text);
  return RemoveCounted(text);
}

int32_t CStringTree::RemoveCounted(std::string_view text) {
  const int32_t count = RemoveText(text);
  if (count != 0) {
    Changed();
  }
  return count;
}

int32_t CStringTree::RemoveText(std::string_view text) {
  Node *parent = nullptr;
  Node *terminal = FindExact(text, &parent);
  if (terminal == nullptr) {
    return 0;
  }
  Node *only = parent != root ? OnlySibling(parent, terminal) : nullptr;
  char *merged = nullptr;
  if (only != nullptr && only->label != nullptr) {
    merged = labels.Make(parent->label, std::strlen(parent->label), only->label,
                         std::strlen(only->label), ChildLists::HasIndex(only));
  }

  const int32_t count = terminal->count;
  lists.Unlink(parent, terminal);
  if (only != nullptr) {
    // P takes over its one child: its count, value and children (none for
    // an end marker), and with a merge, the child's label and index too.
    ChildLists::DropIndex(parent);
    if (merged != nullptr) {
      labels.Release(parent->label);
      parent->label = merged;
      ChildLists::MoveIndex(only, parent);
    }
    parent->child = only->child;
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
size_t CStringTree::RemovePrefix(std::string_view prefix) {
  CheckNoNul(prefix);
  std::vector<std::string> doomed;
  ForEachWithPrefix(prefix,
                    [&doomed](const char *text, size_t length, int32_t) {
                      doomed.emplace_back(text, length);
                      return true;
                    });
  for (const std::string &text : doomed) {
    RemoveText(text);
  }
  if (!doomed.empty()) {
    Changed();
  }
  return doomed.size();
}
