/*
 * Finds, links, unlinks and sorts the children of a node, whose singly linked list holds the
 * order. Two shortcuts speed up the search by first byte: a table for the root, and a side index
 * in the label slot of a node with a long list. Linking and unlinking change list and shortcut
 * together, since a lookup that has a shortcut never falls back to the list. The sorting mode
 * comes in with each call, so true may be passed only for lists already in sorted order.
 */
#include "tree/detail/ChildList.h"

#include "tree/AsciiCase.h"
#include "tree/detail/ChildIndex.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace stringtree::detail {

namespace {

// The first link of parent's list after its end marker, which a sorted
// list holds first.
CStringTreeNode **AfterEndMarker(CStringTreeNode *parent) {
  CStringTreeNode **link = &parent->child;
  if (*link != nullptr && (*link)->label == nullptr) {
    link = &(*link)->next;
  }
  return link;
}

// In a sorted list: the link before which a labelled child beginning with c
// stands or would stand.
CStringTreeNode **WalkToPlace(CStringTreeNode *parent, char c) {
  CStringTreeNode **link = AfterEndMarker(parent);
  while (*link != nullptr && ByteLess((*link)->label[0], c)) {
    link = &(*link)->next;
  }
  return link;
}

void LinkAt(CStringTreeNode **link, CStringTreeNode *node) {
  node->next = *link;
  *link = node;
}

} // namespace

// A parent without a label is taken for the root and answered from the root's table, so an end
// marker must not be passed as parent.
CStringTreeNode *ChildLists::Find(const CStringTreeNode *parent, char c,
                                  bool sorted) const {
  if (parent->label == nullptr) {
    return rootIndex[static_cast<unsigned char>(c)];
  }
  if (const ChildIndex *index = LabelStore::IndexOf(parent->label)) {
    return index->Find(c);
  }
  for (CStringTreeNode *child = parent->child; child != nullptr;
       child = child->next) {
    if (child->label == nullptr) {
      continue;
    }
    if (child->label[0] == c) {
      return child;
    }
    // Later siblings are larger still: looking for 'c' among 'a', 'd', 'f' ends at 'd'.
    if (sorted && ByteLess(c, child->label[0])) {
      return nullptr;
    }
  }
  return nullptr;
}

// The candidates come in list order in both modes: when sorted, the smaller byte is looked up
// first ('K' before 'k'); when unsorted, one walk meets them as they stand. a and b must differ,
// or the sorted branch would return the same child twice.
CandidateSet ChildLists::FindEither(const CStringTreeNode *parent, char a,
                                    char b, bool sorted) const {
  CandidateSet found;
  if (sorted) {
    const char first = ByteLess(a, b) ? a : b;
    for (const char c : {first, first == a ? b : a}) {
      if (CStringTreeNode *child = Find(parent, c, true)) {
        found.nodes[found.count++] = child;
      }
    }
    return found;
  }
  for (CStringTreeNode *child = parent->child;
       child != nullptr && found.count < 2; child = child->next) {
    if (child->label != nullptr &&
        (child->label[0] == a || child->label[0] == b)) {
      found.nodes[found.count++] = child;
    }
  }
  return found;
}

CandidateSet ChildLists::Candidates(const CStringTreeNode *parent, char c,
                                    bool caseSensitive, bool sorted) const {
  const char lower = caseSensitive ? c : AsciiToLower(c);
  const char upper = caseSensitive ? c : AsciiToUpper(c);
  // Both are equal when case counts or when c is not a letter, and one lookup is enough.
  if (lower != upper) {
    return FindEither(parent, upper, lower, sorted);
  }
  CandidateSet found;
  found.nodes[0] = Find(parent, c, sorted);
  found.count = found.nodes[0] != nullptr ? 1 : 0;
  return found;
}

CStringTreeNode *ChildLists::EndMarkerOf(const CStringTreeNode *parent,
                                         bool sorted) {
  for (CStringTreeNode *child = parent->child; child != nullptr;
       child = child->next) {
    if (child->label == nullptr) {
      return child;
    }
    // Only the first node of a sorted list can be the marker, so a labelled one there settles it.
    if (sorted) {
      return nullptr;
    }
  }
  return nullptr;
}

void ChildLists::Link(CStringTreeNode *parent, CStringTreeNode *node,
                      bool sorted, LabelStore &labels) {
  if (node->label == nullptr) {
    LinkAt(&parent->child, node); // first when sorted, in front when not
    return;
  }
  LinkLabelled(parent, node, sorted, labels);
}

// No sibling may begin with the same byte yet. Whatever can throw here comes before node is
// linked, so a failure leaves it out of the list.
void ChildLists::LinkLabelled(CStringTreeNode *parent, CStringTreeNode *node,
                              bool sorted, LabelStore &labels) {
  const char c = node->label[0];
  if (parent->label == nullptr) {
    LinkAt(sorted ? RootLink(parent, c) : &parent->child, node);
    rootIndex[static_cast<unsigned char>(c)] = node;
    return;
  }
  ChildIndex *index = LabelStore::IndexOf(parent->label);
  if (index == nullptr) {
    // A short list: one walk counts its labelled children and finds the
    // sorted place (the front when unsorted).
    size_t labelled = 0;
    CStringTreeNode **place = sorted ? nullptr : &parent->child;
    CStringTreeNode **link = &parent->child;
    // The walk goes on past the place found, because the count needs the whole list. With 'a', 'd'
    // and a new 'c', place is the link to 'd'; for a new 'f' it stays null and link ends at the
    // tail.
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
    index = MakeIndex(parent, labels);
  } else if (index->Full()) {
    // The larger copy is made before the old index is destroyed, so a failed request leaves the
    // old one in use.
    ChildIndex *grown = ChildIndex::Grown(*index);
    ChildIndex::Destroy(index);
    LabelStore::SetIndex(parent->label, grown);
    index = grown;
  }
  CStringTreeNode **link = &parent->child;
  if (sorted) {
    // With keys 'a', 'd', 'f' and a new 'e', the rank is 2 and the node goes after children[1],
    // 'd'. Rank 0 has no labelled child before it.
    const size_t rank = index->Rank(c);
    link =
        rank != 0 ? &index->Children()[rank - 1]->next : AfterEndMarker(parent);
  }
  LinkAt(link, node);
  index->Insert(c, node);
}

// The sorted place of a new root child beginning with c: after the root
// child with the next smaller first byte.
CStringTreeNode **ChildLists::RootLink(CStringTreeNode *root, char c) const {
  // The order is signed, so the search runs down to -128, and the casts turn -1 into table slot
  // 255. For c = -128 the loop does not run.
  for (int b = static_cast<signed char>(c) - 1; b >= -128; --b) {
    if (CStringTreeNode *before = rootIndex[static_cast<unsigned char>(
            static_cast<signed char>(b))]) {
      return &before->next;
    }
  }
  return AfterEndMarker(root);
}

// An index of parent's labelled children, in parent's label slot. Both heap
// requests come first: a failure leaves the list and the label as they were.
ChildIndex *ChildLists::MakeIndex(CStringTreeNode *parent, LabelStore &labels) {
  char *slotted =
      LabelStore::HasSlot(parent->label)
          ? nullptr
          : labels.Make(parent->label, std::strlen(parent->label), true);
  ChildIndex *index = nullptr;
  try {
    // Room for the labelled children already listed and for the one the caller inserts next.
    index = ChildIndex::Create(kIndexThreshold + 1);
  } catch (...) {
    // No node owns the new label yet, so it would leak.
    if (slotted != nullptr) {
      labels.Release(slotted);
    }
    throw;
  }
  for (CStringTreeNode *child = parent->child; child != nullptr;
       child = child->next) {
    if (child->label != nullptr) {
      index->Insert(child->label[0], child);
    }
  }
  // Nothing can fail from here on, so the old label may go.
  if (slotted != nullptr) {
    labels.Release(parent->label);
    parent->label = slotted;
  }
  LabelStore::SetIndex(parent->label, index);
  return index;
}

// The node must be in parent's list, as the walk has no end test, and must still have its label,
// whose first byte finds the shortcut's entry. It is not freed, and an index stays however short
// the list becomes.
void ChildLists::Unlink(CStringTreeNode *parent, CStringTreeNode *node) {
  CStringTreeNode **link = &parent->child;
  while (*link != node) {
    link = &(*link)->next;
  }
  *link = node->next;
  if (node->label == nullptr) {
    return;
  }
  if (parent->label == nullptr) {
    rootIndex[static_cast<unsigned char>(node->label[0])] = nullptr;
  } else if (ChildIndex *index = LabelStore::IndexOf(parent->label)) {
    index->Erase(node->label[0]);
  }
}

// Re-links each list in sorted order, keeping the order of equal places;
// siblings begin with distinct bytes, so the result is fully ordered. The
// indexes hold their keys sorted already.
void ChildLists::SortAll(CStringTreeNode *root) {
  // The table and the indexes point at nodes, not at places, so they stay valid. The stack grows
  // only between lists: if that throws, each list is whole, though some may be unsorted.
  std::vector<CStringTreeNode *> pending{root};
  while (!pending.empty()) {
    CStringTreeNode *node = pending.back();
    pending.pop_back();
    CStringTreeNode *unsorted = node->child;
    node->child = nullptr;
    while (unsorted != nullptr) {
      // Read first, because LinkAt overwrites it.
      CStringTreeNode *next = unsorted->next;
      LinkAt(unsorted->label == nullptr ? &node->child
                                        : WalkToPlace(node, unsorted->label[0]),
             unsorted);
      unsorted = next;
    }
    for (CStringTreeNode *child = node->child; child != nullptr;
         child = child->next) {
      if (child->child != nullptr) {
        pending.push_back(child);
      }
    }
  }
}

// Forgets the root's children only; nodes and side indexes are not freed.
void ChildLists::Clear() {
  std::fill(std::begin(rootIndex), std::end(rootIndex), nullptr);
}

void ChildLists::swap(ChildLists &other) noexcept {
  std::swap(rootIndex, other.rootIndex);
}

// The slot is emptied so that the label does not keep a pointer to freed memory.
void ChildLists::DropIndex(CStringTreeNode *node) noexcept {
  if (ChildIndex *index = IndexOf(node)) {
    ChildIndex::Destroy(index);
    LabelStore::SetIndex(node->label, nullptr);
  }
}

// The label of `to` needs a slot and must not hold an index already, which would be overwritten
// without being destroyed.
void ChildLists::MoveIndex(CStringTreeNode *from,
                           CStringTreeNode *to) noexcept {
  if (ChildIndex *index = IndexOf(from)) {
    LabelStore::SetIndex(to->label, index);
    LabelStore::SetIndex(from->label, nullptr);
  }
}

} // namespace stringtree::detail
