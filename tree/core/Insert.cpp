// Insertion: Add, Tally, Assign and the cases that place new nodes.
//
// Every case makes all of its heap requests before it links anything into
// the tree, holding what it made in guards, so a std::bad_alloc leaves the
// strings, counts and node shapes as they were. A text is checked for a NUL
// byte only where its rest becomes a label: the part that matched labels on
// the way down holds none, so a repeat is never scanned.
#include "tree/core/TreeCore.h"

#include "tree/core/Bounds.h"
#include "tree/core/Pending.h"
#include "tree/search/Match.h"
#include "tree/support/NoNul.h"

#include <cassert>
#include <climits>

namespace stringtree::detail {

namespace {

// The rest of a text, about to become a label, checked when it may hold
// a NUL byte.
void Checked(std::string_view rest, TreeCore::Nul nul) {
  if (nul == TreeCore::Nul::kMayHold) {
    NoNul(rest, "CStringTree");
  }
}

// Counts stop at INT32_MAX rather than overflow; n is above 0.
void CountMore(CStringTreeNode *node, int32_t n) {
  node->count = node->count > INT32_MAX - n ? INT32_MAX : node->count + n;
}

} // namespace

// Bounds need raising only when the parent's is below the new count or
// value (a parent's bound is at least its ancestors' children's). The
// parent's is raised where it stands; above it, text's way down is taken
// again, so that an insertion keeps no record of its way. A count raises
// them a little higher than itself, so that this is seldom (Bounds.h). A
// new string counted once is below every bound; one given a larger count
// raises them as a repeat does.
template <TreeCore::Change kChange>
TreeCore::Placed TreeCore::Place(std::string_view text, uint32_t value,
                                 Nul nul) {
  const Placed placed = InsertText<kChange>(text, value, nul);
  if (placed.added) {
    ++stringCount;
    Changed();
  }
  if (placed.raise) {
    if constexpr (kChange == Change::kCount) {
      RaiseAlong(text, CountBoundFor(placed.terminal->count), 0);
    } else {
      RaiseAlong(text, 0, value);
    }
  }
  return placed;
}

bool TreeCore::Add(std::string_view text, Nul nul) {
  return Place<Change::kCount>(text, 1, nul).added;
}

int32_t TreeCore::Tally(std::string_view text, int32_t n) {
  return Place<Change::kCount>(text, static_cast<uint32_t>(n), Nul::kMayHold)
      .terminal->count;
}

bool TreeCore::Assign(std::string_view text, uint32_t value) {
  return Place<Change::kSetValue>(text, value, Nul::kMayHold).added;
}

// The string ends at terminal in parent's list, parent in grand's: it
// counts `value` more, a new one from 0 (kCount), or the value is set
// (kSetValue). A count above parent's bound raises it, and raise says
// whether grand's is too low as well. A value raises the bounds up way (the
// branches passed, the last kWay of them), as ids set in ascending order raise
// them every time.
template <TreeCore::Change kChange>
TreeCore::Placed TreeCore::Settle(Node *terminal, bool added, Node *parent,
                                  const Node *grand, const Way &way,
                                  uint32_t value) {
  bool raise = false;
  if constexpr (kChange == Change::kCount) {
    const auto n = static_cast<int32_t>(value);
    if (added) {
      terminal->count = n;
    } else {
      CountMore(terminal, n);
    }
    // A new string counted once is below every bound: Add reads no more.
    if ((!added || n > 1) && parent != root &&
        CountBoundOf(parent) < terminal->count) {
      const int32_t bound = CountBoundFor(terminal->count);
      RaiseCountBound(parent, bound);
      raise = grand != root && CountBoundOf(grand) < bound;
    }
  } else {
    terminal->userValue = value;
    raise = parent != root && RaiseValueUp(way, parent, value);
  }
  return {terminal, added, raise};
}

bool TreeCore::RaiseValueUp(const Way &way, Node *parent, uint32_t value) {
  if (!RaiseValueBound(parent, value)) {
    return false; // the bounds above are no lower than parent's
  }
  for (size_t i = way.depth; i-- > 0;) {
    if (way.depth - i > kWay) {
      return true; // beyond what the way kept
    }
    Node *branch = way.kept[i % kWay];
    if (branch != parent && !RaiseValueBound(branch, value)) {
      return false;
    }
  }
  return false;
}

// Walks down from the root, one node per pass, until the text is placed.
template <TreeCore::Change kChange>
TreeCore::Placed TreeCore::InsertText(std::string_view text, uint32_t value,
                                      Nul nul) {
  Way way;
  if (text.empty()) {
    const Placed placed = AddEndMarker(root);
    return Settle<kChange>(placed.terminal, placed.added, root, root, way,
                           value);
  }
  Node *grand = root;
  Node *parent = root;
  for (;;) {
    Node *node = lists.Find(parent, text[0]);
    if (node == nullptr) { // no child begins like text
      return Settle<kChange>(AddLeaf(parent, text, nul), true, parent, grand,
                             way, value);
    }
    const char *label = node->label.Text();
    const size_t common = CommonLength(label, text);
    assert(common != 0); // node's label begins with text's first byte
    if (label[common] != '\0') {
      return Settle<kChange>(SplitNode(node, text, common, nul), true, node,
                             parent, way, value);
    }
    text.remove_prefix(common);
    if (text.empty()) {
      if (node->child != nullptr) {
        const Placed placed = AddEndMarker(node);
        return Settle<kChange>(placed.terminal, placed.added, node, parent, way,
                               value);
      }
      return Settle<kChange>(node, false, parent, grand, way, value); // leaf
    }
    if (node->child == nullptr) {
      return Settle<kChange>(ExtendLeaf(node, text, nul), true, node, parent,
                             way, value);
    }
    grand = parent;
    parent = node;
    if constexpr (kChange == Change::kSetValue) {
      way.Keep(node);
    }
  }
}

// Raises the bounds of every branch on text's way down.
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
    return {marker, false, false};
  }
  Node *marker = NewNode(CStringTreeLabel{0});
  lists.Link(parent, marker); // an end marker needs no index
  return {marker, true, false};
}

// No child of parent begins like text: a new leaf spells all of it.
//
//   parent -> [a..] [c..]      + "bat"   =>   parent -> [a..] [bat] [c..]
TreeCore::Node *TreeCore::AddLeaf(Node *parent, std::string_view text,
                                  Nul nul) {
  Checked(text, nul);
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
                                    size_t at, Nul nul) {
  Checked(text.substr(at), nul);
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
TreeCore::Node *TreeCore::ExtendLeaf(Node *leaf, std::string_view rest,
                                     Nul nul) {
  Checked(rest, nul);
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
