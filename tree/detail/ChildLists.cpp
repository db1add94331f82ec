#include "tree/detail/ChildLists.h"

#include "tree/AsciiCase.h"
#include "tree/detail/ByteOrder.h"
#include "tree/detail/ChildIndex.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

// The fuzzer's build sets a small threshold, so that indexes come and go all
// the time.
#ifndef STRINGTREE_INDEX_THRESHOLD
#define STRINGTREE_INDEX_THRESHOLD 8
#endif

namespace stringtree::detail {

// A split or a leaf that gains children links two children into a list that
// had none, which must never need an index (and so never a heap request).
static_assert(STRINGTREE_INDEX_THRESHOLD >= 2,
              "a list of two children must not need an index");
const size_t ChildLists::kIndexThreshold = STRINGTREE_INDEX_THRESHOLD;

namespace {

using Node = CStringTreeNode;

// The first link of parent's list after its end marker, which a sorted
// list holds first.
Node **AfterEndMarker(Node *parent) {
  Node **link = &parent->child;
  if (*link != nullptr && (*link)->label == nullptr) {
    link = &(*link)->next;
  }
  return link;
}

// In a sorted list: the link before which a labelled child beginning with c
// stands or would stand.
Node **WalkToPlace(Node *parent, char c) {
  Node **link = AfterEndMarker(parent);
  while (*link != nullptr && ByteLess((*link)->label[0], c)) {
    link = &(*link)->next;
  }
  return link;
}

void LinkAt(Node **link, Node *node) {
  node->next = *link;
  *link = node;
}

// The root table's entry for the byte of rank `rank`.
unsigned char Slot(int rank) {
  return static_cast<unsigned char>(static_cast<signed char>(rank));
}

// Puts parent's labelled children into its (empty) index.
void FillIndex(ChildIndex *index, const Node *parent) {
  for (Node *child = parent->child; child != nullptr; child = child->next) {
    if (child->label != nullptr) {
      index->Insert(child->label[0], child);
    }
  }
}

} // namespace

// --- Lookups.

Node *ChildLists::Find(const Node *parent, char c) const {
  if (parent->label == nullptr) {
    return rootIndex[static_cast<unsigned char>(c)];
  }
  if (const ChildIndex *index = LabelStore::IndexOf(parent->label)) {
    return index->Find(c);
  }
  for (Node *child = parent->child; child != nullptr; child = child->next) {
    if (child->label == nullptr) {
      continue;
    }
    if (child->label[0] == c) {
      return child;
    }
    if (sorting && ByteLess(c, child->label[0])) {
      return nullptr;
    }
  }
  return nullptr;
}

CandidateSet<const Node *> ChildLists::FindEither(const Node *parent, char a,
                                                  char b) const {
  CandidateSet<const Node *> found;
  if (sorting) {
    const char first = ByteLess(a, b) ? a : b;
    found.Add(Find(parent, first));
    found.Add(Find(parent, first == a ? b : a));
    return found;
  }
  for (const Node *child = parent->child; child != nullptr && found.count < 2;
       child = child->next) {
    if (child->label != nullptr &&
        (child->label[0] == a || child->label[0] == b)) {
      found.Add(child);
    }
  }
  return found;
}

CandidateSet<const Node *> ChildLists::Candidates(const Node *parent, char c,
                                                  bool caseSensitive) const {
  const char lower = caseSensitive ? c : AsciiToLower(c);
  const char upper = caseSensitive ? c : AsciiToUpper(c);
  if (lower != upper) {
    return FindEither(parent, upper, lower);
  }
  CandidateSet<const Node *> found;
  found.Add(Find(parent, c));
  return found;
}

Node *ChildLists::EndMarkerOf(const Node *parent) const {
  for (Node *child = parent->child; child != nullptr; child = child->next) {
    if (child->label == nullptr) {
      return child;
    }
    if (sorting) {
      return nullptr;
    }
  }
  return nullptr;
}

// A sorted list ends with its greatest labelled child, which the root's
// table or the index names; other lists are walked to their end.
Node *ChildLists::OnlyOtherChild(const Node *parent, const Node *child) {
  Node *first = parent->child;
  Node *second = first != nullptr ? first->next : nullptr;
  if (second == nullptr || second->next != nullptr) {
    return nullptr;
  }
  return first == child ? second : first;
}

Node *ChildLists::LastOf(const Node *parent) const {
  if (sorting && parent->child != nullptr) {
    if (parent->label == nullptr) {
      if (Node *last = RootChildBelow(128)) {
        return last;
      }
    } else if (const ChildIndex *index = IndexOf(parent)) {
      if (index->size != 0) {
        return index->Children()[index->size - 1];
      }
    }
  }
  Node *last = parent->child;
  while (last != nullptr && last->next != nullptr) {
    last = last->next;
  }
  return last;
}

// A sorted list's labelled neighbour comes from the root's table or the
// index when there is one; otherwise the list is walked from its front.
Node *ChildLists::Before(const Node *parent, const Node *child) const {
  if (sorting && child->label != nullptr) {
    const char c = child->label[0];
    if (parent->label == nullptr) {
      Node *before = RootChildBelow(ByteRank(c));
      return before != nullptr ? before : EndMarkerOf(parent);
    }
    if (const ChildIndex *index = IndexOf(parent)) {
      const size_t at = index->Position(c); // among the keys, in order
      return at != 0 ? index->Children()[at - 1] : EndMarkerOf(parent);
    }
  }
  Node *before = nullptr;
  for (Node *node = parent->child; node != child; node = node->next) {
    before = node;
  }
  return before;
}

// The same overlap of waits as a walk forward gets from PrefetchSiblings
// (PathSteps.h), for a walk back through an indexed list: the label of the
// child two before, whose node was asked for a step earlier, and the node
// three before.
void ChildLists::PrefetchBefore(const Node *parent, const Node *child) const {
  const ChildIndex *index = sorting ? IndexOf(parent) : nullptr;
  if (index == nullptr || child->label == nullptr) {
    return;
  }
  const size_t at = index->Position(child->label[0]);
  if (at >= 2 && at < index->size) {
    __builtin_prefetch(index->Children()[at - 2]->label);
    if (at >= 3) {
      __builtin_prefetch(index->Children()[at - 3]);
    }
  }
}

Node *ChildLists::FirstNotBelow(const Node *parent, char c) const {
  if (parent->label == nullptr) {
    return RootChildAtOrAbove(ByteRank(c));
  }
  if (const ChildIndex *index = LabelStore::IndexOf(parent->label)) {
    const size_t rank = index->Rank(c);
    return rank < index->size ? index->Children()[rank] : nullptr;
  }
  return *WalkToPlace(const_cast<Node *>(parent), c);
}

Node *ChildLists::RootChildAtOrAbove(int rank) const {
  for (int b = rank; b <= 127; ++b) {
    if (Node *child = rootIndex[Slot(b)]) {
      return child;
    }
  }
  return nullptr;
}

Node *ChildLists::RootChildBelow(int rank) const {
  for (int b = rank - 1; b >= -128; --b) {
    if (Node *child = rootIndex[Slot(b)]) {
      return child;
    }
  }
  return nullptr;
}

// --- Changes.

void ChildLists::Link(Node *parent, Node *node) {
  if (node->label == nullptr) {
    LinkAt(&parent->child, node); // first when sorted, in front when not
    return;
  }
  LinkLabelled(parent, node);
}

void ChildLists::LinkLabelled(Node *parent, Node *node) {
  const char c = node->label[0];
  if (parent->label == nullptr) {
    LinkAt(sorting ? RootLink(parent, c) : &parent->child, node);
    rootIndex[static_cast<unsigned char>(c)] = node;
    return;
  }
  ChildIndex *index = MutableIndexOf(parent);
  if (index == nullptr) {
    // A short list: one walk counts its labelled children and finds the
    // sorted place (the front when unsorted).
    size_t labelled = 0;
    Node **place = sorting ? nullptr : &parent->child;
    Node **link = &parent->child;
    for (; *link != nullptr; link = &(*link)->next) {
      const char *label = (*link)->label;
      if (label != nullptr) {
        ++labelled;
        if (place == nullptr && !ByteLess(label[0], c)) {
          place = link;
        }
      }
    }
    if (labelled < kIndexThreshold) {
      LinkAt(place != nullptr ? place : link, node);
      return;
    }
  }
  index = IndexForOneMore(parent);
  Node **link = &parent->child;
  if (sorting) {
    const size_t rank = index->Rank(c);
    link =
        rank != 0 ? &index->Children()[rank - 1]->next : AfterEndMarker(parent);
  }
  LinkAt(link, node);
  index->Insert(c, node);
}

// parent's index with room for one more child: made, or grown when full.
ChildIndex *ChildLists::IndexForOneMore(Node *parent) {
  ChildIndex *index = MutableIndexOf(parent);
  if (index == nullptr) {
    return MakeIndex(parent);
  }
  if (index->Full()) {
    ChildIndex *grown = ChildIndex::Grown(*index);
    ChildIndex::Destroy(index);
    LabelStore::SetIndex(parent->label, grown);
    index = grown;
  }
  return index;
}

// The sorted place of a new root child beginning with c: after the root
// child with the next smaller first byte.
Node **ChildLists::RootLink(Node *root, char c) const {
  if (Node *before = RootChildBelow(ByteRank(c))) {
    return &before->next;
  }
  return AfterEndMarker(root);
}

// An index of parent's labelled children, in parent's label slot; a label
// made without a slot is made again with one. Both heap requests come
// first: a failure leaves the list and the label as they were.
ChildIndex *ChildLists::MakeIndex(Node *parent) {
  struct Destroy {
    void operator()(ChildIndex *index) const { ChildIndex::Destroy(index); }
  };
  std::unique_ptr<ChildIndex, Destroy> index(
      ChildIndex::Create(kIndexThreshold + 1));
  if (!LabelStore::HasSlot(parent->label)) {
    char *slotted = labels.Make(parent->label, std::strlen(parent->label),
                                LabelSlot::kForIndex);
    labels.Release(parent->label);
    parent->label = slotted;
  }
  FillIndex(index.get(), parent);
  LabelStore::SetIndex(parent->label, index.get());
  return index.release();
}

void ChildLists::Unlink(Node *parent, Node *node) noexcept {
  Node *before = Before(parent, node);
  Node **link = before != nullptr ? &before->next : &parent->child;
  *link = node->next;
  node->next = nullptr;
  if (node->label == nullptr) {
    return;
  }
  if (parent->label == nullptr) {
    rootIndex[static_cast<unsigned char>(node->label[0])] = nullptr;
  } else if (ChildIndex *index = MutableIndexOf(parent)) {
    index->Erase(node->label[0]);
  }
}

//   "insane" -> K            =>   "ins" -> [ane -> K]
void ChildLists::SplitOff(Node *node, Node *tail, char *headLabel) noexcept {
  tail->child = node->child;
  MoveIndex(node, tail);
  labels.Release(node->label);
  node->label = headLabel;
  tail->next = nullptr;
  node->child = tail; // one child: linked without an index
}

//   "in" -> [sane -> K]      =>   "insane" -> K
//   "in" -> [<NULL>]         =>   "in"
void ChildLists::AbsorbOnlyChild(Node *parent, Node *child,
                                 char *mergedLabel) noexcept {
  DropIndex(parent);
  if (mergedLabel != nullptr) {
    labels.Release(parent->label);
    parent->label = mergedLabel;
    MoveIndex(child, parent);
  }
  parent->child = child->child;
  child->child = nullptr;
  child->next = nullptr;
}

// --- Labels.

char *ChildLists::LabelFor(const Node *listOwner, std::string_view head,
                           std::string_view tail) {
  const LabelSlot slot =
      IndexOf(listOwner) != nullptr ? LabelSlot::kForIndex : LabelSlot::kNone;
  if (tail.empty()) {
    return labels.Make(head.data(), head.size(), slot);
  }
  return labels.Make(head.data(), head.size(), tail.data(), tail.size(), slot);
}

void ChildLists::ReleaseLabel(Node *node) noexcept {
  if (node->label != nullptr) {
    DropIndex(node);
    labels.Release(node->label);
    node->label = nullptr;
  }
}

void ChildLists::DropIndex(Node *node) noexcept {
  if (ChildIndex *index = MutableIndexOf(node)) {
    ChildIndex::Destroy(index);
    LabelStore::SetIndex(node->label, nullptr);
  }
}

// from's list moves to `to`, whose label has a slot if from has an index.
void ChildLists::MoveIndex(Node *from, Node *to) noexcept {
  if (ChildIndex *index = MutableIndexOf(from)) {
    LabelStore::SetIndex(to->label, index);
    LabelStore::SetIndex(from->label, nullptr);
  }
}

// --- Sorting and copies.

// Keeps the order of equal places; siblings begin with distinct bytes, so the
// result is fully ordered. An index holds its keys sorted already.
void ChildLists::SortList(Node *parent) noexcept {
  Node *unsorted = parent->child;
  parent->child = nullptr;
  while (unsorted != nullptr) {
    Node *next = unsorted->next;
    LinkAt(unsorted->label == nullptr ? &parent->child
                                      : WalkToPlace(parent, unsorted->label[0]),
           unsorted);
    unsorted = next;
  }
}

// to's label was made by LabelFor(from, ...), so it has the slot.
void ChildLists::IndexBuiltList(Node *to, size_t capacity) {
  ChildIndex *index = ChildIndex::Create(capacity);
  FillIndex(index, to);
  LabelStore::SetIndex(to->label, index);
}

void ChildLists::Clear() {
  std::fill(std::begin(rootIndex), std::end(rootIndex), nullptr);
}

void ChildLists::swap(ChildLists &other) noexcept {
  std::swap(sorting, other.sorting);
  std::swap(rootIndex, other.rootIndex);
}

} // namespace stringtree::detail
