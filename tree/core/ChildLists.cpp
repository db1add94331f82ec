#include "tree/core/ChildLists.h"

#include "tree/core/ChildIndex.h"
#include "tree/support/AsciiCase.h"
#include "tree/support/ByteOrder.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <iterator>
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
  if (*link != nullptr && (*link)->label.Empty()) {
    link = &(*link)->next;
  }
  return link;
}

// In a sorted list: the link before which a labelled child beginning with c
// stands or would stand.
Node **WalkToPlace(Node *parent, char c) {
  Node **link = AfterEndMarker(parent);
  while (*link != nullptr && ByteLess((*link)->label.First(), c)) {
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
    if (!child->label.Empty()) {
      index->Insert(child->label.First(), child);
    }
  }
}

} // namespace

// --- Lookups.

Node *ChildLists::Find(const Node *parent, char c) const {
  if (parent->label.Empty()) {
    return rootIndex[static_cast<unsigned char>(c)];
  }
  if (const ChildIndex *index = IndexOf(parent)) {
    return index->Find(c);
  }
  for (Node *child = parent->child; child != nullptr; child = child->next) {
    if (child->label.Empty()) {
      continue;
    }
    if (child->label.First() == c) {
      return child;
    }
    if (sorting && ByteLess(c, child->label.First())) {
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
    if (!child->label.Empty() &&
        (child->label.First() == a || child->label.First() == b)) {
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
    if (child->label.Empty()) {
      return child;
    }
    if (sorting) {
      return nullptr;
    }
  }
  return nullptr;
}

// Two nodes in all: the second one's next is null.
Node *ChildLists::OnlyOtherChild(const Node *parent, const Node *child) {
  Node *first = parent->child;
  Node *second = first != nullptr ? first->next : nullptr;
  if (second == nullptr || second->next != nullptr) {
    return nullptr;
  }
  return first == child ? second : first;
}

// A sorted list ends with its greatest labelled child, which the root's
// table or the index names; other lists are walked to their end.
Node *ChildLists::LastOf(const Node *parent) const {
  if (sorting && parent->child != nullptr) {
    if (parent->label.Empty()) {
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
  if (sorting && !child->label.Empty()) {
    const char c = child->label.First();
    if (parent->label.Empty()) {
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
  if (index == nullptr || child->label.Empty()) {
    return;
  }
  const size_t at = index->Position(child->label.First());
  if (at >= 2 && at < index->size) {
    const Label &label = index->Children()[at - 2]->label;
    if (label.KindOf() == Label::kStored) {
      __builtin_prefetch(label.Pointer());
    }
    if (at >= 3) {
      __builtin_prefetch(index->Children()[at - 3]);
    }
  }
}

Node *ChildLists::FirstNotBelow(const Node *parent, char c) const {
  if (parent->label.Empty()) {
    return RootChildAtOrAbove(ByteRank(c));
  }
  if (const ChildIndex *index = IndexOf(parent)) {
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
  if (node->label.Empty()) {
    LinkAt(&parent->child, node); // first when sorted, in front when not
    return;
  }
  LinkLabelled(parent, node);
}

void ChildLists::LinkLabelled(Node *parent, Node *node) {
  const char c = node->label.First();
  if (parent->label.Empty()) {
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
      const char first = (*link)->label.First();
      if (first != '\0') {
        ++labelled;
        if (place == nullptr && !ByteLess(first, c)) {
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
    parent->label = Tagged(grown, grown->label.First(), Label::kIndexed);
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

// An index of parent's labelled children, which takes parent's label word.
// The heap request comes first: a failure leaves the list as it was.
ChildIndex *ChildLists::MakeIndex(Node *parent) {
  ChildIndex *index = ChildIndex::Create(kIndexThreshold + 1);
  FillIndex(index, parent);
  SetIndex(parent, index);
  return index;
}

void ChildLists::Unlink(Node *parent, Node *node) noexcept {
  Node *before = Before(parent, node);
  Node **link = before != nullptr ? &before->next : &parent->child;
  *link = node->next;
  node->next = nullptr;
  if (node->label.Empty()) {
    return;
  }
  if (parent->label.Empty()) {
    rootIndex[static_cast<unsigned char>(node->label.First())] = nullptr;
  } else if (ChildIndex *index = MutableIndexOf(parent)) {
    index->Erase(node->label.First());
  }
}

//   "insane" -> K            =>   "ins" -> [ane -> K]
void ChildLists::SplitOff(Node *node, Node *tail, Label headLabel) noexcept {
  tail->child = node->child;
  MoveIndex(node, tail);
  ReleaseLabel(node->label);
  node->label = headLabel;
  tail->next = nullptr;
  node->child = tail; // one child: linked without an index
}

//   "in" -> [sane -> K]      =>   "insane" -> K
//   "in" -> [<NULL>]         =>   "in"
void ChildLists::AbsorbOnlyChild(Node *parent, Node *child,
                                 Label mergedLabel) noexcept {
  DropIndex(parent);
  if (!mergedLabel.Empty()) {
    ReleaseLabel(parent->label);
    parent->label = mergedLabel;
    MoveIndex(child, parent);
  }
  parent->child = child->child;
  child->child = nullptr;
  child->next = nullptr;
}

void ChildLists::Replace(Node *parent, Node *old, Node *now) noexcept {
  Node *before = Before(parent, old);
  Node **link = before != nullptr ? &before->next : &parent->child;
  now->next = old->next;
  *link = now;
  old->next = nullptr;
  const char c = old->label.First();
  if (parent->label.Empty()) {
    rootIndex[static_cast<unsigned char>(c)] = now;
  } else if (ChildIndex *index = MutableIndexOf(parent)) {
    index->Children()[index->Position(c)] = now;
  }
}

void ChildLists::HandOver(Node *from, Node *to) noexcept {
  to->child = from->child;
  from->child = nullptr;
  MoveIndex(from, to);
}

void ChildLists::InstallIndex(Node *node, ChildIndex *index) noexcept {
  DropIndex(node);
  FillIndex(index, node);
  SetIndex(node, index);
}

void ChildLists::TrimLabel(Node *node, size_t drop) noexcept {
  ChildIndex *index = MutableIndexOf(node);
  Label &own = index != nullptr ? index->label : node->label;
  if (own.KindOf() == Label::kInline) {
    own.word >>= 8 * drop; // the bytes in memory order: the first go
  } else {
    char *text = static_cast<char *>(own.Pointer());
    const size_t rest = std::strlen(text) - drop;
    if (rest <= Label::kInlineBytes) {
      Label word{0};
      std::memcpy(&word.word, text + drop, rest);
      labels.Release(text);
      own = word;
    } else {
      labels.DropFront(text, drop);
      own = Tagged(text, text[0], Label::kStored);
    }
  }
  if (index != nullptr) {
    node->label = Tagged(index, own.First(), Label::kIndexed);
  }
}

// --- Labels.

ChildLists::Label ChildLists::StoredLabel(std::string_view head,
                                          std::string_view tail) {
  const char *text =
      labels.Make(head.data(), head.size(), tail.data(), tail.size());
  return Tagged(text, text[0], Label::kStored);
}

ChildLists::Label ChildLists::Tagged(const void *pointer, char first,
                                     Label::Kind kind) {
  assert(reinterpret_cast<uintptr_t>(pointer) >> 48 == 0 &&
         "a label word holds 48-bit pointers");
  return Label::Tagged(pointer, first, kind);
}

void ChildLists::ReleaseLabel(Label label) noexcept {
  assert(label.KindOf() != Label::kIndexed);
  if (label.KindOf() == Label::kStored) {
    labels.Release(static_cast<char *>(label.Pointer()));
  }
}

void ChildLists::ReleaseLabel(Node *node) noexcept {
  DropIndex(node);
  ReleaseLabel(node->label);
  node->label = Label{0};
}

// node's word points to index, which keeps the word node had.
void ChildLists::SetIndex(Node *node, ChildIndex *index) noexcept {
  index->label = node->label;
  node->label = Tagged(index, node->label.First(), Label::kIndexed);
}

// The index goes; node has its own label word back.
void ChildLists::DropIndex(Node *node) noexcept {
  if (ChildIndex *index = MutableIndexOf(node)) {
    node->label = index->label;
    ChildIndex::Destroy(index);
  }
}

// from's list moves to `to`: from's index takes to's label word and gives
// from its own back.
void ChildLists::MoveIndex(Node *from, Node *to) noexcept {
  if (ChildIndex *index = MutableIndexOf(from)) {
    const Label own = index->label;
    SetIndex(to, index);
    from->label = own;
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
    LinkAt(unsorted->label.Empty()
               ? &parent->child
               : WalkToPlace(parent, unsorted->label.First()),
           unsorted);
    unsorted = next;
  }
}

void ChildLists::IndexLinkedList(Node *parent, const char *first, size_t n,
                                 const Node *marker) {
  const bool atRoot = parent->label.Empty();
  if (!atRoot && n <= kIndexThreshold) {
    return;
  }
  ChildIndex *index = atRoot ? nullptr : ChildIndex::Create(n);
  size_t j = 0;
  for (Node *child = parent->child; child != nullptr; child = child->next) {
    if (child == marker) {
      continue;
    }
    if (atRoot) {
      rootIndex[static_cast<unsigned char>(first[j])] = child;
    } else if (sorting) { // in the keys' order already
      index->Keys()[j] = first[j];
      index->Children()[j] = child;
      index->size = static_cast<uint16_t>(j + 1);
    } else {
      index->Insert(first[j], child);
    }
    ++j;
  }
  if (index != nullptr) {
    SetIndex(parent, index);
  }
}

void ChildLists::IndexBuiltList(Node *to, size_t capacity) {
  ChildIndex *index = ChildIndex::Create(capacity);
  FillIndex(index, to);
  SetIndex(to, index);
}

void ChildLists::Clear() {
  std::fill(std::begin(rootIndex), std::end(rootIndex), nullptr);
}

void ChildLists::swap(ChildLists &other) noexcept {
  std::swap(sorting, other.sorting);
  std::swap(rootIndex, other.rootIndex);
}

} // namespace stringtree::detail
