// Insertion: Add and the cases that place new nodes.
//
// Every case makes all of its heap requests before it links anything into
// the tree, so a std::bad_alloc leaves the strings, counts and node shapes
// as they were.
#include "tree/StringTree.h"

#include "tree/detail/Match.h"

#include <cassert>
#include <climits>
#include <cstring>

using stringtree::detail::ChildLists;
using stringtree::detail::CommonLength;

namespace {

// Counts stop at INT32_MAX rather than overflow.
void CountOneMore(CStringTreeNode *node) {
  if (node->count < INT32_MAX) {
    ++node->count;
  }
}

} // namespace

// A C string holds no NUL byte, so only views are checked.
bool CStringTree::Add(const char *text) {
  return text != nullptr && AddCounted(text);
}

bool CStringTree::Add(std::string_view text) {
  CheckNoNul(text);
  return AddCounted(text);
}

bool CStringTree::AddCounted(std::string_view text) {
  const bool added = AddText(text);
  if (added) {
    ++stringCount;
    Changed();
  }
  return added;
}

// Walks down from the root, one node per pass, until the text is placed.
bool CStringTree::AddText(std::string_view text) {
  if (text.empty()) {
    return AddEndMarker(root);
  }
  Node *parent = root;
  for (;;) {
    Node *node = lists.Find(parent, text[0], sorting);
    if (node == nullptr) {
      AddLeaf(parent, text); // no child begins like text: it is new
      return true;
    }
    const size_t common = CommonLength(node->label, text);
    assert(common != 0); // node's label begins with text's first byte
    if (node->label[common] != '\0') {
      SplitNode(node, text, common);
      return true;
    }
    text.remove_prefix(common);
    if (text.empty()) {
      if (node->child != nullptr) {
        return AddEndMarker(node);
      }
      CountOneMore(node); // a leaf that spells the text
      return false;
    }
    if (node->child == nullptr) {
      ExtendLeaf(node, text);
      return true;
    }
    parent = node;
  }
}

// The text ends at parent: its end marker counts one more, or a new one is
// made.
bool CStringTree::AddEndMarker(Node *parent) {
  if (Node *marker = ChildLists::EndMarkerOf(parent, sorting)) {
    CountOneMore(marker);
    return false;
  }
  Node *marker = NewNode(nullptr, 0);
  lists.Link(parent, marker, sorting, labels); // an end marker needs no index
  return true;
}

// No child of parent begins like text: a new leaf spells all of it.
//
//   parent -> [a..] [c..]      + "bat"   =>   parent -> [a..] [bat] [c..]
void CStringTree::AddLeaf(Node *parent, std::string_view text) {
  Node *leaf = NewNode(text.data(), text.size());
  try {
    lists.Link(parent, leaf, sorting, labels);
  } catch (...) {
    ReleaseNode(leaf);
    throw;
  }
}

// The text leaves node's label after `at` bytes. The node keeps the common
// head; a new tail node takes the rest of the label with the node's count,
// value, children and index; the text's own rest becomes a new leaf, or an
// end marker when the text ends at the split.
//
//   "insane" (n, v) -> K    + "inside"  =>  "ins" (1, 0) -> [ane (n, v) -> K]
//                                                           [ide (1, 0)]
//   "insane" (n, v) -> K    + "ins"     =>  "ins" (1, 0) -> [<NULL> (1, 0)]
//                                                           [ane (n, v) -> K]
void CStringTree::SplitNode(Node *node, std::string_view text, size_t at) {
  const char *tailText = node->label + at;
  const size_t tailLength = std::strlen(tailText);
  char *tailLabel =
      labels.Make(tailText, tailLength, ChildLists::HasIndex(node));
  char *headLabel = nullptr;
  Node *tail = nullptr;
  try {
    headLabel = labels.Make(node->label, at, false);
    tail = pool.Alloc();
  } catch (...) {
    if (headLabel != nullptr) {
      labels.Release(headLabel);
    }
    labels.Release(tailLabel);
    throw;
  }
  const std::string_view rest = text.substr(at);
  Node *leaf = nullptr;
  try {
    leaf = NewNode(!rest.empty() ? rest.data() : nullptr, rest.size());
  } catch (...) {
    pool.Free(tail);
    labels.Release(headLabel);
    labels.Release(tailLabel);
    throw;
  }

  *tail = Node{tailLabel, nullptr, node->child, node->count, node->userValue};
  ChildLists::MoveIndex(node, tail);
  labels.Release(node->label);
  node->label = headLabel;
  node->userValue = 0;
  node->child = tail;
  lists.Link(node, leaf, sorting, labels); // two children: no index
  node->count = 1;
}

// A leaf gains children: an end marker takes over the leaf's string with its
// count and value, and the rest of the text becomes a new leaf beside it.
//
//   "in" (n, v)    + "insane"  =>  "in" -> [<NULL> (n, v)] [sane (1, 0)]
void CStringTree::ExtendLeaf(Node *leaf, std::string_view rest) {
  Node *marker = NewNode(nullptr, 0);
  Node *extension = nullptr;
  try {
    extension = NewNode(rest.data(), rest.size());
  } catch (...) {
    ReleaseNode(marker);
    throw;
  }
  marker->count = leaf->count;
  marker->userValue = leaf->userValue;
  leaf->userValue = 0;
  lists.Link(leaf, marker, sorting, labels); // two children: no index
  lists.Link(leaf, extension, sorting, labels);
}

// A node with count 1 and a copy of text[0, length) as its label (none when
// text is null), not yet linked anywhere.
CStringTree::Node *CStringTree::NewNode(const char *text, size_t length) {
  char *label = text != nullptr ? labels.Make(text, length, false) : nullptr;
  Node *node = nullptr;
  try {
    node = pool.Alloc();
  } catch (...) {
    if (label != nullptr) {
      labels.Release(label);
    }
    throw;
  }
  node->label = label;
  node->next = nullptr;
  node->child = nullptr;
  node->count = 1;
  return node;
}
