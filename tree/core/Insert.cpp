// Insertion: Add, Tally, Assign and the cases that place new nodes.
//
// Every case makes all of its heap requests before it links anything into
// the tree, holding what it made in guards, so a std::bad_alloc leaves the
// strings, counts and node shapes as they were.
#include "tree/core/TreeCore.h"

#include "tree/core/Pending.h"
#include "tree/search/Match.h"

#include <cassert>
#include <climits>

namespace stringtree::detail {

namespace {

// Counts stop at INT32_MAX rather than overflow.
void CountOneMore(CStringTreeNode *node) {
  if (node->count < INT32_MAX) {
    ++node->count;
  }
}

constexpr bool kCountRepeat = true;

} // namespace

bool TreeCore::Add(std::string_view text) {
  return Place(text, kCountRepeat).added;
}

int32_t TreeCore::Tally(std::string_view text) {
  return Place(text, kCountRepeat).terminal->count;
}

bool TreeCore::Assign(std::string_view text, uint32_t value) {
  const Placed placed = Place(text, !kCountRepeat);
  placed.terminal->userValue = value;
  return placed.added;
}

// A new string counts 1 from the start; a repeat counts one more when
// countRepeat says so.
TreeCore::Placed TreeCore::Place(std::string_view text, bool countRepeat) {
  const Placed placed = InsertText(text);
  if (placed.added) {
    ++stringCount;
    Changed();
  } else if (countRepeat) {
    CountOneMore(placed.terminal);
  }
  return placed;
}

// Walks down from the root, one node per pass, until the text is placed.
TreeCore::Placed TreeCore::InsertText(std::string_view text) {
  if (text.empty()) {
    return AddEndMarker(root);
  }
  Node *parent = root;
  for (;;) {
    Node *node = lists.Find(parent, text[0]);
    if (node == nullptr) {
      return {AddLeaf(parent, text), true}; // no child begins like text
    }
    const char *label = node->label.Text();
    const size_t common = CommonLength(label, text);
    assert(common != 0); // node's label begins with text's first byte
    if (label[common] != '\0') {
      return {SplitNode(node, text, common), true};
    }
    text.remove_prefix(common);
    if (text.empty()) {
      if (node->child != nullptr) {
        return AddEndMarker(node);
      }
      return {node, false}; // a leaf that spells the text
    }
    if (node->child == nullptr) {
      return {ExtendLeaf(node, text), true};
    }
    parent = node;
  }
}

// The text ends at parent: at its end marker, or at a new one.
TreeCore::Placed TreeCore::AddEndMarker(Node *parent) {
  if (Node *marker = lists.EndMarkerOf(parent)) {
    return {marker, false};
  }
  Node *marker = NewNode(CStringTreeLabel{0});
  lists.Link(parent, marker); // an end marker needs no index
  return {marker, true};
}

// No child of parent begins like text: a new leaf spells all of it.
//
//   parent -> [a..] [c..]      + "bat"   =>   parent -> [a..] [bat] [c..]
TreeCore::Node *TreeCore::AddLeaf(Node *parent, std::string_view text) {
  PendingNode leaf(*this, NewNode(lists.PlainLabel(text)));
  lists.Link(parent, leaf.Get()); // may make an index, before linking
  return leaf.Keep();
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
TreeCore::Node *TreeCore::SplitNode(Node *node, std::string_view text,
                                    size_t at) {
  const std::string_view label(node->label.Text());
  PendingNode tail(*this, NewNode(lists.LabelFor(label.substr(at))));
  PendingLabel head(lists, lists.PlainLabel(label.substr(0, at)));
  const std::string_view rest = text.substr(at);
  PendingNode leaf(*this, NewNode(rest.empty() ? CStringTreeLabel{0}
                                               : lists.PlainLabel(rest)));

  tail->count = node->count;
  tail->userValue = node->userValue;
  lists.SplitOff(node, tail.Keep(), head.Keep());
  node->count = 1;
  node->userValue = 0;
  lists.Link(node, leaf.Get()); // two children: no index
  return leaf.Keep();
}

// A leaf gains children: an end marker takes over the leaf's string with its
// count and value, and the rest of the text becomes a new leaf beside it.
//
//   "in" (n, v)    + "insane"  =>  "in" -> [<NULL> (n, v)] [sane (1, 0)]
TreeCore::Node *TreeCore::ExtendLeaf(Node *leaf, std::string_view rest) {
  PendingNode marker(*this, NewNode(CStringTreeLabel{0}));
  PendingNode extension(*this, NewNode(lists.PlainLabel(rest)));
  marker->count = leaf->count;
  marker->userValue = leaf->userValue;
  leaf->userValue = 0;
  lists.Link(leaf, marker.Get()); // two children: no index
  marker.Keep();
  lists.Link(leaf, extension.Get());
  return extension.Keep();
}

// An unlinked node with count 1 that takes label (none for an end marker);
// when the pool fails, the label goes back.
TreeCore::Node *TreeCore::NewNode(CStringTreeLabel label) {
  PendingLabel pending(lists, label);
  Node *node = pool.Alloc();
  *node = Node{pending.Keep(), nullptr, nullptr, 1, 0};
  return node;
}

} // namespace stringtree::detail
