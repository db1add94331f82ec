#include "tree/detail/NodePool.h"

#include <memory>
#include <mutex>
#include <utility>

namespace stringtree::detail {

CStringTreeNode *NodePool::Alloc() {
  std::lock_guard<PoolLock> guard(lock);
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
void NodePool::AddBlock() {
  std::unique_ptr<CStringTreeNode[]> nodes(new CStringTreeNode[kBlockNodes]);
  blockList = new CStringTreeBlock{nodes.get(), blockList};
  grownCount += kBlockNodes - 1;
  freeCount += kBlockNodes - 1;
  for (CStringTreeNode *node = nodes.get(); node != nodes.get() + kBlockNodes;
       ++node) {
    *node = CStringTreeNode{{0}, freeList, nullptr, 0, 0};
    freeList = node;
  }
  nodes.release();
}

void NodePool::Free(CStringTreeNode *node) noexcept {
  std::lock_guard<PoolLock> guard(lock);
  ++freeCount;
  ++releasedCount;
  node->count = 0;
  node->userValue = 0;
  node->label = CStringTreeLabel{0};
  node->child = nullptr;
  node->next = freeList;
  freeList = node;
}

void NodePool::ReleaseBlocks() noexcept {
  for (CStringTreeBlock *block = blockList; block != nullptr;) {
    CStringTreeBlock *older = block->next;
    delete[] block->nodes;
    delete block;
    block = older;
  }
  blockList = nullptr;
  freeList = nullptr;
}

NodePool::Stats NodePool::Statistics() const {
  return {static_cast<int32_t>(grownCount), static_cast<int32_t>(freeCount),
          static_cast<int32_t>(releasedCount),
          static_cast<int32_t>(reusedCount)};
}

size_t NodePool::BlockCount() const {
  size_t blocks = 0;
  for (const CStringTreeBlock *block = blockList; block != nullptr;
       block = block->next) {
    ++blocks;
  }
  return blocks;
}

} // namespace stringtree::detail

namespace stringtree::detail {

void NodePool::swap(NodePool &other) noexcept {
  std::swap(freeList, other.freeList);
  std::swap(grownCount, other.grownCount);
  std::swap(freeCount, other.freeCount);
  std::swap(releasedCount, other.releasedCount);
  std::swap(reusedCount, other.reusedCount);
  std::swap(blockList, other.blockList);
}

} // namespace stringtree::detail
