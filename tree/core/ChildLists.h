// Child lists: the one place that knows how a node's children are ordered,
// found and changed. Callers ask for a child, an end marker, a neighbour or a
// change, and never test the sorting mode or change an index. Two kinds of
// code read lists directly, in any order: the teardown of whole subtrees
// (TreeCore::FreeSubtree and ReleaseChildrenOfRoot unlink every node as they
// free it, then Clear forgets the root's table) and Memory(), which adds up
// the indexes' sizes through IndexOf.
//
// Order. With sorting on, a list holds its end marker first, then its
// labelled children in ascending order of their first bytes (ByteOrder.h).
// With sorting off, each new child goes to the front. Siblings' labels begin
// with distinct bytes.
//
// Lookup by first byte. The root's children through a table of 256 entries;
// a list that grows past kIndexThreshold labelled children through a
// ChildIndex that its node's label word points to (Node.h);
// shorter lists are walked, reading only the first bytes in the siblings'
// label words. An index stays while its node keeps children, even after its
// list shrinks.
//
//   root --table[256]--> [a..] [b..] ...
//   "co" --label word--> ChildIndex { "co", 'a' 'l' 'n' ... }
//     |                              *   *   *
//     +-> [<NULL>] -> [a..] -> [l..] -> [n..]
#ifndef STRINGTREE_TREE_CORE_CHILDLISTS_H
#define STRINGTREE_TREE_CORE_CHILDLISTS_H

#include "tree/core/LabelStore.h"
#include "tree/core/Node.h"
#include "tree/search/CandidateSet.h"

#include <cstddef>
#include <cstring>
#include <string_view>

namespace stringtree::detail {

struct ChildIndex;

class ChildLists {
public:
  using Node = CStringTreeNode;
  using Label = CStringTreeLabel;
  static const size_t kIndexThreshold;

  ChildLists(LabelStore &store, bool sortingOn)
      : sorting(sortingOn), labels(store), rootIndex() {}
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
  // tail as its only child.
  void SplitOff(Node *node, Node *tail, Label headLabel) noexcept;
  // now (unlinked, beginning with the same byte) takes old's place in
  // parent's list, the root's table and the index; old is left unlinked.
  void Replace(Node *parent, Node *old, Node *now) noexcept;
  // to (without children) takes from's whole list and index.
  static void HandOver(Node *from, Node *to) noexcept;
  // node's list is looked up through index from now on (empty, with room
  // for the list and more), which replaces the one it had.
  static void InstallIndex(Node *node, ChildIndex *index) noexcept;
  // node's label (or its index's) loses its first `drop` bytes, fewer than
  // it has, where it stands; a rest that a word holds moves into the word.
  // node must not be linked where its first byte is looked up.
  void TrimLabel(Node *node, size_t drop) noexcept;
  // parent's list holds only child: parent takes child's list and index, and
  // with a labelled child, mergedLabel; with an end marker (mergedLabel
  // empty) parent becomes a leaf. child is left unlinked, without children
  // or index.
  void AbsorbOnlyChild(Node *parent, Node *child, Label mergedLabel) noexcept;

  // Builds to's list (empty) as a copy of from's list in view (NodeView.h),
  // in its order, each child made by make(child); with an index when
  // view.IndexCapacity(from, kIndexThreshold) is not 0. When a copy throws, the
  // list built so far stays linked.
  template <typename View, typename Make>
  void CopyList(const View &view, typename View::Node from, Node *to,
                Make make) {
    Node **tail = &to->child;
    for (auto child = view.First(from); child; child = view.Next(from, child)) {
      Node *made = make(child);
      made->next = nullptr;
      *tail = made;
      tail = &made->next;
      if (to->label.Empty() && !made->label.Empty()) {
        rootIndex[static_cast<unsigned char>(made->label.First())] = made;
      }
    }
    if (const size_t capacity = view.IndexCapacity(from, kIndexThreshold)) {
      IndexBuiltList(to, capacity);
    }
  }

  // parent's list was just linked whole, in its order: labelled children
  // beginning with first[0, n) in that order, and marker (or null) among
  // them. The root's table takes them, or with more than kIndexThreshold an
  // index of n does, made once (parent's label is set already). A
  // std::bad_alloc (for the index) leaves the list linked as it is.
  void IndexLinkedList(Node *parent, const char *first, size_t n,
                       const Node *marker);

  // --- Labels: inline in the word up to Label::kInlineBytes, longer ones
  // in the store; a node's index takes its word (Node.h).

  // A label spelling head then tail (not empty, no NUL). Throws
  // std::bad_alloc, changing nothing. An index never goes with a label: it
  // moves with its list (SplitOff, AbsorbOnlyChild, CopyList), so the label
  // is the same whoever will hold the list.
  Label LabelFor(std::string_view head, std::string_view tail = {}) {
    if (head.size() + tail.size() > Label::kInlineBytes) {
      return StoredLabel(head, tail);
    }
    Label label{0}; // inline: the bytes in the word, NUL-padded
    char *bytes = reinterpret_cast<char *>(&label.word);
    std::memcpy(bytes, head.data(), head.size());
    if (!tail.empty()) {
      std::memcpy(bytes + head.size(), tail.data(), tail.size());
    }
    return label;
  }
  Label PlainLabel(std::string_view text) { return LabelFor(text); }
  // The label first, tail[0, length) (no NUL), where 8 bytes may be read
  // from tail whatever its length: a label the word holds is one load.
  Label LabelOfBytes(char first, const char *tail, size_t length) {
    if (length < Label::kInlineBytes) {
      uint64_t bytes;
      std::memcpy(&bytes, tail, sizeof bytes);
      const uint64_t kept = (uint64_t{1} << (8 * length)) - 1;
      return Label{static_cast<unsigned char>(first) | (bytes & kept) << 8};
    }
    const char *text = labels.Make(&first, 1, tail, length);
    return Tagged(text, first, Label::kStored);
  }
  // node's label and its index go back to the store; node keeps none.
  void ReleaseLabel(Node *node) noexcept;
  // A label no node holds (never one with an index).
  void ReleaseLabel(Label label) noexcept;

  // The index of node's own list, or null.
  static const ChildIndex *IndexOf(const Node *node) {
    return node->label.KindOf() == Label::kIndexed
               ? static_cast<const ChildIndex *>(node->label.Pointer())
               : nullptr;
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
  // A stored or indexed label word; pointer must fit in 48 bits.
  static Label Tagged(const void *pointer, char first, Label::Kind kind);
  // A label too long for the word, in the label store.
  Label StoredLabel(std::string_view head, std::string_view tail);
  static void SetIndex(Node *node, ChildIndex *index) noexcept;
  static void DropIndex(Node *node) noexcept;
  static void MoveIndex(Node *from, Node *to) noexcept;

  bool sorting;
  LabelStore &labels;
  Node *rootIndex[256];
};

} // namespace stringtree::detail

#endif
