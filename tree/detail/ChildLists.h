// Child lists: the one place that knows how a node's children are ordered,
// found and changed. Callers ask for a child, an end marker, a neighbour or a
// change, and never walk a list, test the sorting mode or touch an index.
//
// Order. With sorting on, a list holds its end marker first, then its
// labelled children in ascending order of their first bytes (ByteOrder.h).
// With sorting off, each new child goes to the front. Siblings' labels begin
// with distinct bytes.
//
// Lookup by first byte. The root's children through a table of 256 entries;
// a list that grows past kIndexThreshold labelled children through a
// ChildIndex kept in its node's label slot (see LabelStore.h); shorter lists
// are walked. An index stays while its node keeps children, even after its
// list shrinks.
//
//   root --table[256]--> [a..] [b..] ...
//   "co" --label slot--> ChildIndex { 'a' 'l' 'n' ... }
//     |                              *   *   *
//     +-> [<NULL>] -> [a..] -> [l..] -> [n..]
#ifndef STRINGTREE_TREE_DETAIL_CHILDLISTS_H
#define STRINGTREE_TREE_DETAIL_CHILDLISTS_H

#include "tree/StringTreeNode.h"
#include "tree/detail/CandidateSet.h"
#include "tree/detail/LabelStore.h"

#include <cstddef>
#include <string_view>

namespace stringtree::detail {

class ChildLists {
public:
  using Node = CStringTreeNode;
  static const size_t kIndexThreshold;

  ChildLists(LabelStore &labels, bool sorting)
      : sorting(sorting), labels(labels), rootIndex() {}
  ChildLists(const ChildLists &) = delete;
  ChildLists &operator=(const ChildLists &) = delete;

  bool Sorted() const { return sorting; }
  // Turning sorting on needs every list in sorted order first: SortList on
  // every node of the tree.
  void SetSorting(bool on) { sorting = on; }
  // Re-links parent's list in sorted order; makes no heap request.
  static void SortList(Node *parent) noexcept;

  // --- Lookups. parent is the root or a labelled node.

  // parent's labelled child whose label begins with c, or null.
  Node *Find(const Node *parent, char c) const;
  // parent's children that may take the byte c: the one that begins with c,
  // or with ASCII case ignored, those that begin with c in either case, in
  // list order.
  CandidateSet<const Node *> Candidates(const Node *parent, char c,
                                        bool caseSensitive) const;
  Node *EndMarkerOf(const Node *parent) const;
  // When parent's list holds child and one more node, that node; else null.
  static Node *OnlyOtherChild(const Node *parent, const Node *child);
  Node *LastOf(const Node *parent) const;
  // The child before child in parent's list, or null at its front.
  Node *Before(const Node *parent, const Node *child) const;
  // Hints that the children before child will be read soon.
  void PrefetchBefore(const Node *parent, const Node *child) const;
  // With sorting on: parent's first labelled child whose first byte is not
  // below c, or null.
  Node *FirstNotBelow(const Node *parent, char c) const;

  // --- Changes.

  // Links node (labelled, or an end marker) into parent's list at its place.
  // A std::bad_alloc (for an index) comes before any change; none can come
  // while the list keeps at most kIndexThreshold labelled children.
  void Link(Node *parent, Node *node);
  // Takes node out of parent's list.
  void Unlink(Node *parent, Node *node) noexcept;
  // Splitting a node's label: tail (labelled, unlinked, childless) takes
  // node's whole list and index; node takes headLabel (made plain) and has
  // tail as its only child. tail's label must come from LabelFor(node, ...).
  void SplitOff(Node *node, Node *tail, char *headLabel) noexcept;
  // parent's list holds only child: parent takes child's list and index, and
  // with a labelled child, mergedLabel (from LabelFor(child, ...)); with an
  // end marker (mergedLabel null) parent becomes a leaf. child is left
  // unlinked, without children or index.
  void AbsorbOnlyChild(Node *parent, Node *child, char *mergedLabel) noexcept;

  // Builds to's list (empty) as a copy of from's list in view (NodeView.h),
  // in its order, each child made by make(child); with an index when
  // view.IndexCapacity(from) is not 0. When a copy throws, the list built so
  // far stays linked.
  template <typename View, typename Make>
  void CopyList(const View &view, typename View::Node from, Node *to,
                Make make) {
    Node **tail = &to->child;
    for (auto child = view.First(from); child;
         child = view.Next(from, child)) {
      Node *made = make(child);
      made->next = nullptr;
      *tail = made;
      tail = &made->next;
      if (to->label == nullptr && made->label != nullptr) {
        rootIndex[static_cast<unsigned char>(made->label[0])] = made;
      }
    }
    if (const size_t capacity = view.IndexCapacity(from)) {
      IndexBuiltList(to, capacity);
    }
  }
  // A label of text for a copied node whose list gets an index of
  // indexCapacity (0: none).
  char *LabelForCopy(std::string_view text, size_t indexCapacity) {
    return labels.Make(text.data(), text.size(),
                       indexCapacity != 0 ? LabelSlot::kForIndex
                                          : LabelSlot::kNone);
  }

  // --- Labels, which may hold an index.

  // A label spelling head then tail for a node that will hold listOwner's
  // list: with an index slot when that list has an index. Throws
  // std::bad_alloc, changing nothing.
  char *LabelFor(const Node *listOwner, std::string_view head,
                 std::string_view tail = {});
  // A label for a node with no list yet.
  char *PlainLabel(std::string_view text) {
    return labels.Make(text.data(), text.size(), LabelSlot::kNone);
  }
  // node's label and its index go back to the store; node keeps none.
  void ReleaseLabel(Node *node) noexcept;
  void ReleaseLabel(char *label) noexcept { labels.Release(label); }

  // The index of node's own list, or null.
  static const ChildIndex *IndexOf(const Node *node) {
    return node->label != nullptr ? LabelStore::IndexOf(node->label) : nullptr;
  }

  // Forgets the root's children (the tree was purged).
  void Clear();
  // Exchanges modes and root tables; each keeps its own label store.
  void swap(ChildLists &other) noexcept;

private:
  CandidateSet<const Node *> FindEither(const Node *parent, char a,
                                        char b) const;
  void LinkLabelled(Node *parent, Node *node);
  ChildIndex *IndexForOneMore(Node *parent);
  ChildIndex *MakeIndex(Node *parent);
  void IndexBuiltList(Node *to, size_t capacity);
  static ChildIndex *MutableIndexOf(const Node *node) {
    return const_cast<ChildIndex *>(IndexOf(node));
  }
  Node **RootLink(Node *root, char c) const;
  // The root's child of the smallest first byte of rank >= rank (< rank
  // for the largest below).
  Node *RootChildAtOrAbove(int rank) const;
  Node *RootChildBelow(int rank) const;
  static void DropIndex(Node *node) noexcept;
  static void MoveIndex(Node *from, Node *to) noexcept;

  bool sorting;
  LabelStore &labels;
  Node *rootIndex[256];
};

} // namespace stringtree::detail

#endif
