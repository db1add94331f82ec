// Building a tree from a trie's records in pre-order, as a tree file's node
// section holds them (RecordStream.h): one pass, no search and no view
// handle. A branch's record names its labelled children's first bytes and
// its end marker, so its whole list is made when the record is read: its
// nodes taken from the pool at once, side by side, and the root's table or
// the list's index set once. The records that follow fill the list's
// labelled children in order.
//
// A source of records has Next(record), which reads the next one into a
// Record or throws when there is none, and Finish(), which throws unless
// every record was read. A Record holds leaf, hasMarker, listLength,
// markerPlace, first (a branch's first bytes), tail and tailLength (8
// bytes readable from tail), count and value (a leaf's or the end
// marker's), countBound and valueBound (a branch's). The first record is
// the root's, a branch.
#ifndef STRINGTREE_TREE_CORE_TREEBUILD_H
#define STRINGTREE_TREE_CORE_TREEBUILD_H

#include "tree/core/Bounds.h"
#include "tree/core/TreeCore.h"
#include "tree/support/SmallVector.h"

#include <cstdint>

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
  SmallVector<Filling, 32> filling;
  typename Records::Record record;
  // Links node's list whole, and queues its labelled children.
  const auto openList = [&](Node *node) {
    const uint32_t n = record.listLength;
    if (n == 0 && !record.hasMarker) {
      return; // the root of an empty tree
    }
    Node *list = pool.AllocList(n + (record.hasMarker ? 1 : 0));
    node->child = list;
    Node *marker = nullptr;
    if (record.hasMarker) {
      marker = list;
      for (uint32_t i = 0; i < record.markerPlace; ++i) {
        marker = marker->next;
      }
      marker->count = record.count;
      marker->userValue = record.value;
    }
    lists.IndexLinkedList(node, record.first, n, marker);
    if (n != 0) {
      filling.push_back({list, marker, record.first, n});
    }
  };
  records.Next(record);
  openList(root);
  while (!filling.empty()) {
    Filling &top = filling.back();
    Node *node = top.next != top.marker ? top.next : top.next->next;
    const char first = *top.first++;
    top.next = node->next;
    if (--top.left == 0) {
      filling.pop_back();
    }
    records.Next(record);
    node->label = lists.LabelOfBytes(first, record.tail, record.tailLength);
    if (record.leaf) {
      node->count = record.count;
      node->userValue = record.value;
    } else {
      SetBounds(node, record.countBound, record.valueBound);
      openList(node);
    }
  }
  records.Finish();
  stringCount = strings;
  Changed();
}

} // namespace stringtree::detail

#endif
