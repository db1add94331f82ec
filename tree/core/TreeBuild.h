// Building a tree from a trie's records in pre-order, as a tree file's node
// section holds them (RecordStream.h): one pass, no search and no view
// handle. A branch's record names its labelled children's first bytes and
// its end marker, so its whole list is made when the record is read: its
// nodes taken from the pool at once, side by side, and the root's table or
// the list's index set once. The records that follow fill the list's
// labelled children in order; a run of leaves at once, as their records
// follow their parent's.
//
// A source of records has AtLeaf(), whether the next record is a leaf's;
// ReadLeaf(leaf) and ReadBranch(branch), which read it into a Leaf (tail,
// tailLength, count, value) or a Branch (tail, tailLength, first: the
// labelled children's first bytes, listLength, hasMarker, markerPlace,
// count and value: the end marker's, countBound, valueBound, run: its
// labelled children are leaves) or throw when it is not of that kind; and
// Finish(), which throws unless every record was read. 8 bytes may be read
// from a tail. The first record is the root's.
#ifndef STRINGTREE_TREE_CORE_TREEBUILD_H
#define STRINGTREE_TREE_CORE_TREEBUILD_H

#include "tree/core/Bounds.h"
#include "tree/core/TreeCore.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace stringtree::detail {

// The lists still being filled wait on a stack, the deepest on top: each
// with its next labelled child and the first bytes left. Every node is in
// the tree from the moment it is taken from the pool, so a failure leaves
// a tree that the destructor frees whole.
template <typename Records>
void TreeCore::BuildFromRecords(Records &records, size_t strings) {
  struct Filling {
    Node *next;         // the next node of the list; may be its end marker
    const Node *marker; // the list's end marker, or null
    const char *first;  // the next labelled child's first byte
    uint32_t left;      // labelled children not yet filled
  };
  std::vector<Filling> filling(32); // filling[0, depth) in use
  size_t depth = 0;
  NodePool::Batch nodes(pool);
  const auto fillLeaf = [&](Node *node, char first) {
    typename Records::Leaf leaf;
    records.ReadLeaf(leaf);
    node->label = lists.LabelOfBytes(first, leaf.tail, leaf.tailLength);
    node->count = leaf.count;
    node->userValue = leaf.value;
  };
  typename Records::Branch branch;
  // Links node's list, as branch has it, whole.
  const auto openList = [&](Node *node) {
    const uint32_t n = branch.listLength;
    if (n == 0 && !branch.hasMarker) {
      return; // the root of an empty tree
    }
    Node *list = nodes.TakeList(n + (branch.hasMarker ? 1 : 0));
    node->child = list;
    Node *marker = nullptr;
    if (branch.hasMarker) {
      marker = list;
      for (uint32_t i = 0; i < branch.markerPlace; ++i) {
        marker = marker->next;
      }
      marker->count = branch.count;
      marker->userValue = branch.value;
    }
    lists.IndexLinkedList(node, branch.first, n, marker);
    if (branch.run) {
      const char *first = branch.first;
      for (Node *child = list; child != nullptr; child = child->next) {
        if (child != marker) {
          fillLeaf(child, *first++);
        }
      }
    } else if (n != 0) {
      if (depth == filling.size()) {
        filling.resize(2 * depth);
      }
      Filling &pushed = filling[depth++];
      pushed.next = list;
      pushed.marker = marker;
      pushed.first = branch.first;
      pushed.left = n;
    }
  };
  records.ReadBranch(branch);
  openList(root);
  while (depth != 0) {
    Filling &top = filling[depth - 1];
    Node *node = top.next != top.marker ? top.next : top.next->next;
    const char first = *top.first++;
    top.next = node->next;
    if (--top.left == 0) {
      --depth;
    }
    if (records.AtLeaf()) {
      fillLeaf(node, first);
    } else {
      records.ReadBranch(branch);
      node->label = lists.LabelOfBytes(first, branch.tail, branch.tailLength);
      SetBounds(node, branch.countBound, branch.valueBound);
      openList(node);
    }
  }
  records.Finish();
  stringCount = strings;
  Changed();
}

} // namespace stringtree::detail

#endif
