// Insertion: Add, Tally, Assign and the cases that place new nodes.
//
// Every case makes all of its heap requests before it links anything into
// the tree, holding what it made in guards, so a std::bad_alloc leaves the
// strings, counts and node shapes as they were.
#include "tree/core/TreeCore.h"

#include "tree/core/Bounds.h"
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
  Way way;
  return Place(text, kCountRepeat, way).added;
}

int32_t TreeCore::Tally(std::string_view text) {
  Way way;
  return Place(text, kCountRepeat, way).terminal->count;
}

bool TreeCore::Assign(std::string_view text, uint32_t value) {
  Way way;
  const Placed placed = Place(text, !kCountRepeat, way);
  placed.terminal->userValue = value;
  RaiseValues(way, text, value); // a new string's count 1 raises nothing
  return placed.added;
}

// A new string counts 1 from the start, which no bound is below; a repeat
// counts one more when countRepeat says so, and raises the bounds above it
// when its parent's is lower.
TreeCore::Placed TreeCore::Place(std::string_view text, bool countRepeat,
                                 Way &way) {
  const Placed placed = InsertText(text, way);
  if (placed.added) {
    ++stringCount;
    Changed();
  } else if (countRepeat) {
    CountOneMore(placed.terminal);
    const int32_t count = placed.terminal->count;
    if (way.depth != 0 &&
        CountBoundOf(way.kept[(way.depth - 1) & (Way::kKept - 1)]) < count) {
      RaiseCounts(way, text, count);
    }
  }
  return placed;
}

// Walks down from the root, one node per pass, until the text is placed;
// way gets every branch that ends up above the terminal.
TreeCore::Placed TreeCore::InsertText(std::string_view text, Way &way) {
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
      way.Pass(node); // the head of the split
      return {SplitNode(node, text, common), true};
    }
    text.remove_prefix(common);
    if (text.empty()) {
      if (node->child != nullptr) {
        way.Pass(node);
        return AddEndMarker(node);
      }
      return {node, false}; // a leaf that spells the text
    }
    way.Pass(node); // a branch now, if it was a leaf
    if (node->child == nullptr) {
      return {ExtendLeaf(node, text), true};
    }
    parent = node;
  }
}

// Bounds only grow, and a parent's is at least its child's: the first one
// up the way that is high enough ends the climb.
void TreeCore::RaiseCounts(const Way &way, std::string_view text,
                           int32_t count) {
  for (size_t i = way.depth; i-- > 0;) {
    if (way.depth - i > Way::kKept) {
      RaiseAlong(text, count, 0);
      return;
    }
    if (!RaiseCountBound(way.kept[i & (Way::kKept - 1)], count)) {
      return;
    }
  }
}

void TreeCore::RaiseValues(const Way &way, std::string_view text,
                           uint32_t value) {
  for (size_t i = way.depth; i-- > 0;) {
    if (way.depth - i > Way::kKept) {
      RaiseAlong(text, 0, value);
      return;
    }
    if (!RaiseValueBound(way.kept[i & (Way::kKept - 1)], value)) {
      return;
    }
  }
}

void TreeCore::RaiseAlong(std::string_view text, int32_t count,
                          uint32_t value) {
  Node *node = root;
  while (!text.empty()) {
    Node *child = lists.Find(node, text[0]);
    const size_t length = child != nullptr && child->child != nullptr
                              ? MatchLabel(child->label.Text(), text)
                              : 0;
    if (length == 0) {
      return; // a leaf or no child: no branch further down
    }
    RaiseCountBound(child, count);
    RaiseValueBound(child, value);
    text.remove_prefix(length);
    node = child;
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
// end marker when the text ends at the split. The head's bounds are the
// tail's: the new string's count 1 and value 0 are no higher.
//
//   "insane" (n, v) -> K    + "inside"  =>  "ins" [n, v] -> [ane (n, v) -> K]
//                                                           [ide (1, 0)]
//   "insane" (n, v) -> K    + "ins"     =>  "ins" [n, v] -> [<NULL> (1, 0)]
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
  SetBounds(node, CountBoundOf(tail.Get()), ValueBoundOf(tail.Get()));
  lists.SplitOff(node, tail.Keep(), head.Keep());
  lists.Link(node, leaf.Get()); // two children: no index
  return leaf.Keep();
}

// A leaf gains children: an end marker takes over the leaf's string with its
// count and value, and the rest of the text becomes a new leaf beside it.
// The leaf's bounds are the marker's.
//
//   "in" (n, v)    + "insane"  =>  "in" [n, v] -> [<NULL> (n, v)] [sane (1, 0)]
TreeCore::Node *TreeCore::ExtendLeaf(Node *leaf, std::string_view rest) {
  PendingNode marker(*this, NewNode(CStringTreeLabel{0}));
  PendingNode extension(*this, NewNode(lists.PlainLabel(rest)));
  marker->count = leaf->count;
  marker->userValue = leaf->userValue;
  SetBounds(leaf, marker->count, marker->userValue);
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
