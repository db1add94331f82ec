// The tree object's life cycle: construction, moves, Purge, destruction,
// the sorting mode, the memory figure, and the check every view call makes.
#include "tree/StringTree.h"

#include "tree/detail/ChildIndex.h"
#include "tree/detail/Traversal.h"

#include <stdexcept>
#include <utility>

using stringtree::detail::ChildIndex;
using stringtree::detail::ChildLists;
using stringtree::detail::ForEachBelow;

CStringTree::CStringTree() : CStringTree(true) {}

CStringTree::CStringTree(bool sorting)
    : sorting(sorting), root(new Node{}), stringCount(0) {}

CStringTree::~CStringTree() {
  Purge();
  delete root;
}

// A new root for this tree, then the two trees trade everything.
CStringTree::CStringTree(CStringTree &&other) : CStringTree(other.sorting) {
  swap(other);
}

CStringTree &CStringTree::operator=(CStringTree &&other) noexcept {
  if (this != &other) {
    const bool otherMode = other.sorting;
    swap(other);
    other.Purge();
    other.sorting = otherMode;
  }
  return *this;
}

void CStringTree::swap(CStringTree &other) noexcept {
  std::swap(sorting, other.sorting);
  std::swap(root, other.root);
  pool.swap(other.pool);
  labels.swap(other.labels);
  lists.swap(other.lists);
  std::swap(stringCount, other.stringCount);
  Changed();
  other.Changed();
}

void CStringTree::CheckNoNul(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    throw std::invalid_argument("CStringTree: a string with a NUL byte "
                                "cannot be stored");
  }
}

void CStringTree::SetSorting(bool sorting) {
  if (sorting && !this->sorting) {
    lists.SortAll(root);
  }
  this->sorting = sorting;
  Changed();
}

void CStringTree::Purge() {
  Changed();
  FreeSubtree(root);
  // The root was released last, so it heads the free list and comes back.
  root = pool.Alloc();
  *root = Node{nullptr, nullptr, nullptr, 0, 0};
  pool.ReleaseBlocks();
  labels.ReleaseChunks();
  lists.Clear();
  stringCount = 0;
}

// Post-order, in constant space: descending into a child detaches it from
// its parent's list (the parent's `child` walks on to the next sibling) and
// keeps the way back up in the child's `next`. The descendants reach the
// free list before the node itself.
void CStringTree::FreeSubtree(Node *top) noexcept {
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

// A node's label (and the index in its slot) go, then the node itself.
void CStringTree::ReleaseNode(Node *node) noexcept {
  if (node->label != nullptr) {
    ChildLists::DropIndex(node);
    labels.Release(node->label);
    node->label = nullptr;
  }
  pool.Free(node);
}

CStringTree::MemoryUse CStringTree::Memory() const {
  MemoryUse use{};
  use.blocks = pool.BlockCount();
  for (const Node *node = pool.FreeList(); node != nullptr; node = node->next) {
    ++use.nodesFree;
  }
  ForEachBelow(root, [&use](const Node *node, size_t) {
    ++use.nodesInUse;
    if (const ChildIndex *index = ChildLists::IndexOf(node)) {
      use.indexBytes += ChildIndex::BytesFor(index->capacity);
    }
  });
  use.labelBytes = labels.BytesHeld();
  use.totalBytes =
      use.blocks * (kBlockNodes * sizeof(Node) + sizeof(CStringTreeBlock)) +
      sizeof(Node) + use.labelBytes + use.indexBytes;
  return use;
}
