#include "tree/detail/NodePool.h"

#include <mutex>
#include <new>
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

// Called with the lock held. The one heap request comes before anything
// changes, so a failure leaves the pool as it was. The block's record
// stands at the front of its memory, the records from the next cache line
// on, so that no record straddles two lines:
//
//   [CStringTreeBlock][pad][r0 r1 ... r999]
//   ^ heap request         ^ 64-byte aligned
void NodePool::AddBlock() {
  char *memory = static_cast<char *>(::operator new(kBlockBytes));
  const uintptr_t after = reinterpret_cast<uintptr_t>(memory) +
                          sizeof(CStringTreeBlock) + kLineBytes - 1;
  CStringTreeNode *nodes = reinterpret_cast<CStringTreeNode *>(
      memory + (after / kLineBytes * kLineBytes -
                reinterpret_cast<uintptr_t>(memory)));
  blockList = new (memory) CStringTreeBlock{nodes, blockList};
  grownCount += kBlockNodes - 1;
  freeCount += kBlockNodes - 1;
  for (CStringTreeNode *node = nodes; node != nodes + kBlockNodes; ++node) {
    new (node) CStringTreeNode{{0}, freeList, nullptr, 0, 0};
    freeList = node;
  }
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
    ::operator delete(block);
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
