// The tree's life cycle: construction, swap, Purge, destruction and the
// teardown of subtrees, the sorting mode and the memory figure.
#include "tree/core/TreeCore.h"

#include "tree/core/Bounds.h"
#include "tree/core/ChildIndex.h"
#include "tree/core/TreeCopy.h"
#include "tree/core/TreeView.h"
#include "tree/search/Traversal.h"
#include "tree/support/SmallVector.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace stringtree::detail {

TreeCore::TreeCore(bool sorting) noexcept : lists(labels, sorting) {}

TreeCore::~TreeCore() { Purge(); }

// The root holds nothing but its list, so swapping the root records swaps
// the trees.
void TreeCore::swap(TreeCore &other) noexcept {
  std::swap(rootNode, other.rootNode);
  pool.swap(other.pool);
  labels.swap(other.labels);
  lists.swap(other.lists);
  std::swap(stringCount, other.stringCount);
  Changed();
  other.Changed();
}

// Sorting every list of the tree needs no walk and no heap request: every
// node but the root is a pool record, and a free record has no list.
void TreeCore::SetSorting(bool sorting) {
  if (sorting && !lists.Sorted()) {
    ChildLists::SortList(root);
    pool.ForEachRecord([](Node *node) { ChildLists::SortList(node); });
  }
  lists.SetSorting(sorting);
  Changed();
}

// Another tree is copied as any view is (TreeCopy.h).
void TreeCore::CopyFrom(const TreeCore &other) {
  CopyFromView(other.View(), other.stringCount);
}

// Post-order with a stack of the branches entered: each one's bounds are
// the largest of its children's when its list is done.
void TreeCore::RecomputeBounds() {
  struct Frame {
    Node *branch;
    Node *next; // the next child to take in
    int32_t count;
    uint32_t value;
  };
  SmallVector<Frame, 32> frames;
  frames.push_back({root, root->child, 0, 0});
  while (!frames.empty()) {
    Frame &frame = frames.back();
    if (Node *child = frame.next) {
      frame.next = child->next;
      if (child->child != nullptr) {
        frames.push_back({child, child->child, 0, 0});
      } else {
        frame.count = std::max(frame.count, child->count);
        frame.value = std::max(frame.value, child->userValue);
      }
      continue;
    }
    const Frame done = frame;
    frames.pop_back();
    if (!frames.empty()) { // the root has no bounds
      SetBounds(done.branch, done.count, done.value);
      frames.back().count = std::max(frames.back().count, done.count);
      frames.back().value = std::max(frames.back().value, done.value);
    }
  }
}

// Every node goes back to the pool, then every block and label chunk to the
// heap; only the root node is kept.
void TreeCore::Purge() {
  ReleaseChildrenOfRoot();
  pool.ReleaseBlocks();
  labels.ReleaseChunks();
}

// Post-order, in constant space: descending into a child detaches it from
// its parent's list (the parent's `child` walks on to the next sibling) and
// keeps the way back up in the child's `next`. The descendants reach the
// free list before the node itself.
void TreeCore::FreeSubtree(Node *top) noexcept {
  Node *node = top;
  for (;;) {
    if (Node *child = node->child) {
      node->child = child->next;
      child->next = node;
      node = child;
      continue;
    }
    Node *parent = node == top ? nullptr : node->next;
    ReleaseNode(node);
    if (parent == nullptr) {
      return;
    }
    node = parent;
  }
}

// A node's label (and its index) go, then the node itself.
void TreeCore::ReleaseNode(Node *node) noexcept {
  lists.ReleaseLabel(node);
  pool.Free(node);
}

TreeCore::Figures TreeCore::Memory() const {
  Figures use{};
  use.blocks = pool.BlockCount();
  for (const Node *node = pool.FreeList(); node != nullptr; node = node->next) {
    ++use.nodesFree;
  }
  ForEachBelow(View(), root, [&use](const Node *node, size_t) {
    ++use.nodesInUse;
    if (const ChildIndex *index = ChildLists::IndexOf(node)) {
      use.indexBytes += ChildIndex::BytesFor(index->capacity);
    }
  });
  use.labelBytes = labels.BytesHeld();
  use.totalBytes = HeldBytes() + use.indexBytes;
  use.mappedBytes = pool.MappedBytes();
  return use;
}

} // namespace stringtree::detail
