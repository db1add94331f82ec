// Child lists and the rule that orders them, in one place: the algorithms
// ask for a child, an end marker or a place, and never test the sorting
// mode themselves.
//
// With sorting on, a list holds its end marker first, then its labelled
// children in ascending order of their first bytes taken as signed 8-bit
// values (0x80..0xFF before 0x01..0x7F). With sorting off, each new child
// goes to the front. Siblings' labels begin with distinct bytes.
//
// Lookups by first byte: the root's children through a table of 256
// entries; a list that grows past kIndexThreshold labelled children through
// a ChildIndex kept in its node's label slot; shorter lists are walked.
#ifndef STRINGTREE_TREE_DETAIL_CHILDLIST_H
#define STRINGTREE_TREE_DETAIL_CHILDLIST_H

#include "tree/StringTreeNode.h"
#include "tree/detail/LabelStore.h"

#include <cstddef>

// The fuzzer builds with a small threshold, so that indexes come and go all
// the time.
#ifndef STRINGTREE_INDEX_THRESHOLD
#define STRINGTREE_INDEX_THRESHOLD 8
#endif

namespace stringtree::detail {

inline bool ByteLess(char a, char b) {
  return static_cast<signed char>(a) < static_cast<signed char>(b);
}

// Up to two children that may take a byte, in list order, taken one by one.
struct CandidateSet {
  CStringTreeNode *nodes[2] = {nullptr, nullptr};
  size_t count = 0;
  size_t next = 0;

  bool Empty() const { return count == 0; }
  // The next candidate, or null when they are all taken.
  CStringTreeNode *Next() { return next < count ? nodes[next++] : nullptr; }
};

class ChildLists {
public:
  static constexpr size_t kIndexThreshold = STRINGTREE_INDEX_THRESHOLD;

  ChildLists() : rootIndex() {}

  // parent's labelled child whose label begins with c, or null. parent is
  // the root or a labelled node.
  CStringTreeNode *Find(const CStringTreeNode *parent, char c,
                        bool sorted) const;

  // parent's children that may take the byte c: the one that begins with c,
  // or with ASCII case ignored, those that begin with c in either case, in
  // list order.
  CandidateSet Candidates(const CStringTreeNode *parent, char c,
                          bool caseSensitive, bool sorted) const;

  static CStringTreeNode *EndMarkerOf(const CStringTreeNode *parent,
                                      bool sorted);

  // Links node (labelled, or an end marker) into parent's list at its place.
  // A std::bad_alloc (for an index) comes before any change.
  void Link(CStringTreeNode *parent, CStringTreeNode *node, bool sorted,
            LabelStore &labels);

  // Takes node out of parent's list.
  void Unlink(CStringTreeNode *parent, CStringTreeNode *node);

  // Puts every list below root into sorted order.
  void SortAll(CStringTreeNode *root);

  // Forgets the root's children (the tree was purged).
  void Clear();
  void swap(ChildLists &other) noexcept;

  // The index of a node's own list lives with its label.
  static bool HasIndex(const CStringTreeNode *node) {
    return node->label != nullptr && LabelStore::IndexOf(node->label);
  }
  static ChildIndex *IndexOf(const CStringTreeNode *node) {
    return node->label != nullptr ? LabelStore::IndexOf(node->label) : nullptr;
  }
  // node's list is gone: its index, if any, too.
  static void DropIndex(CStringTreeNode *node) noexcept;
  // from's list moves to `to`, whose label has a slot if from has an index.
  static void MoveIndex(CStringTreeNode *from, CStringTreeNode *to) noexcept;

private:
  // parent's children that begin with a or with b (a != b), in list order.
  CandidateSet FindEither(const CStringTreeNode *parent, char a, char b,
                          bool sorted) const;
  void LinkLabelled(CStringTreeNode *parent, CStringTreeNode *node, bool sorted,
                    LabelStore &labels);
  static ChildIndex *MakeIndex(CStringTreeNode *parent, LabelStore &labels);
  CStringTreeNode **RootLink(CStringTreeNode *root, char c) const;

  CStringTreeNode *rootIndex[256];
};

} // namespace stringtree::detail

#endif
