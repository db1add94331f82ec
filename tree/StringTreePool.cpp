// The tree object's life cycle and its node pool.
//
// Pool blocks hold kBlockNodes records. A new block is pushed onto the free
// list from its first record to its last, so it is handed out from its last
// record towards its first. Released nodes go to the front of the free list
// and are the next ones handed out.
#include "tree/StringTree.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>

CStringTree::CStringTree(bool sorting)
    : sorting(sorting), root(new CStringTreeNode{}), freeList(nullptr),
      grownCount(0), freeCount(0), releasedCount(0), reusedCount(0),
      blockList(nullptr), stringCount(0), rootIndex() {}

CStringTree::~CStringTree() {
  Purge();
  delete root;
}

void CStringTree::SetSorting(bool sorting) {
  if (sorting && !this->sorting) {
    SortChildLists(root);
  }
  this->sorting = sorting;
}

CStringTreeNode *CStringTree::AllocNode() {
  std::lock_guard<CStringTreePoolLock> guard(lock);
  if (freeList == nullptr) {
    AddBlock();
  } else {
    --freeCount;
    ++reusedCount;
  }
  CStringTreeNode *node = freeList;
  freeList = node->next;
  return node;
}

// Called with the lock held. Both heap requests are made before anything
// changes, so a failure leaves the pool as it was.
void CStringTree::AddBlock() {
  std::unique_ptr<CStringTreeNode[]> nodes(new CStringTreeNode[kBlockNodes]);
  blockList = new CStringTreeBlock{nodes.get(), blockList};
  grownCount += kBlockNodes - 1;
  freeCount += kBlockNodes - 1;
  for (CStringTreeNode *node = nodes.get(); node != nodes.get() + kBlockNodes;
       ++node) {
    *node = CStringTreeNode{nullptr, freeList, nullptr, 0, 0};
    freeList = node;
  }
  nodes.release();
}

void CStringTree::FreeNode(CStringTreeNode *node) {
  std::lock_guard<CStringTreePoolLock> guard(lock);
  ++freeCount;
  ++releasedCount;
  node->count = 0;
  node->userValue = 0;
  node->next = freeList;
  freeList = node;
}

// Post-order: the descendants reach the free list before the node itself.
void CStringTree::FreeSubtree(CStringTreeNode *node) {
  if (node == nullptr) {
    return;
  }
  for (CStringTreeNode *child = node->child; child != nullptr;) {
    CStringTreeNode *sibling = child->next;
    FreeSubtree(child);
    child = sibling;
  }
  delete[] node->label;
  FreeNode(node);
}

void CStringTree::Purge() {
  while (root != nullptr) {
    CStringTreeNode *sibling = root->next;
    FreeSubtree(root);
    root = sibling;
  }
  // The root was released last, so it heads the free list and comes back.
  root = AllocNode();
  *root = CStringTreeNode{nullptr, nullptr, nullptr, 0, 0};

  for (CStringTreeBlock *block = blockList; block != nullptr;) {
    CStringTreeBlock *older = block->next;
    delete[] block->nodes;
    delete block;
    block = older;
  }
  blockList = nullptr;
  freeList = nullptr;
  stringCount = 0;
  std::fill(std::begin(rootIndex), std::end(rootIndex), nullptr);
}
