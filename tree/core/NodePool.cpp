#include "tree/core/NodePool.h"

#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace stringtree::detail {

// 16 MB of nodes from the heap first: a slab's unused end (at most 2 MB)
// then weighs little beside the tree. The library's own build may set
// another number to measure without slabs; it is set here, not in a header,
// so a program that links the library cannot disagree with it.
#ifndef STRINGTREE_HEAP_BLOCKS
#define STRINGTREE_HEAP_BLOCKS 512
#endif
const size_t NodePool::kHeapBlocks = STRINGTREE_HEAP_BLOCKS;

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

// Called with the lock held. The free list's records and those of the
// blocks added are the list: each is linked to the one after it already,
// but where a block is added in between.
CStringTreeNode *NodePool::TakeListGrowing(size_t n) {
  CStringTreeNode front{};
  CStringTreeNode *last = &front;
  uint32_t added = 0; // blocks, whose first record AddBlock does not count
  for (size_t i = 0; i < n; ++i) {
    if (freeList == nullptr) {
      try {
        AddBlock();
      } catch (...) { // the records taken go back, as they were
        last->next = freeList;
        freeList = front.next;
        freeCount += added;
        throw;
      }
      ++added;
    }
    last->next = freeList;
    last = freeList;
    freeList = last->next;
  }
  last->next = nullptr;
  const auto reused = static_cast<uint32_t>(n) - added;
  freeCount -= reused;
  reusedCount += reused;
  return front.next;
}

// Called with the lock held. The one heap request comes before anything
// changes, so a failure leaves the pool as it was. The block's record
// stands at the front of its memory, the records from the next cache line
// on, so that no record straddles two lines:
//
//   [CStringTreeBlock][pad][r0 r1 ... r999]
//   ^ heap request         ^ 64-byte aligned
void NodePool::AddBlock() {
  char *memory = BlockMemory();
  const uintptr_t after = reinterpret_cast<uintptr_t>(memory) +
                          sizeof(CStringTreeBlock) + kLineBytes - 1;
  CStringTreeNode *nodes = reinterpret_cast<CStringTreeNode *>(
      memory +
      (after / kLineBytes * kLineBytes - reinterpret_cast<uintptr_t>(memory)));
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

char *NodePool::BlockMemory() {
  if (heapBlocks < kHeapBlocks) {
    char *memory = static_cast<char *>(::operator new(kBlockBytes));
    ++heapBlocks;
    return memory;
  }
  if (slabBlocksLeft == 0) {
    // Twice the size, so that a 2 MB-aligned slab lies inside; the rest goes.
    void *mapped = mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
      throw std::bad_alloc();
    }
    char *start = static_cast<char *>(mapped);
    const uintptr_t at = reinterpret_cast<uintptr_t>(start);
    char *slab = start + ((at + kSlabBytes - 1) / kSlabBytes * kSlabBytes - at);
    if (slab != start) {
      munmap(start, static_cast<size_t>(slab - start));
    }
    munmap(slab + kSlabBytes,
           static_cast<size_t>(start + 2 * kSlabBytes - (slab + kSlabBytes)));
#ifdef MADV_HUGEPAGE
    madvise(slab, kSlabBytes, MADV_HUGEPAGE); // a hint: may be refused
#endif
    SetNextSlab(slab, slabs);
    slabs = slab;
    ++slabCount;
    slabBlocksLeft = kSlabBlocks;
  }
  --slabBlocksLeft;
  return slabs + slabBlocksLeft * kSlabStride;
}

void NodePool::UnmapSlab(char *slab) noexcept { munmap(slab, kSlabBytes); }

char *NodePool::NextSlab(const char *slab) noexcept {
  char *next;
  std::memcpy(&next, slab + kSlabBytes - sizeof next, sizeof next);
  return next;
}

void NodePool::SetNextSlab(char *slab, char *next) noexcept {
  std::memcpy(slab + kSlabBytes - sizeof next, &next, sizeof next);
}

// The newest blocks come from slabs, the oldest heapBlocks from the heap
// (Adopt keeps them the end of the list).
void NodePool::ReleaseBlocks() noexcept {
  size_t slabBlocks = BlockCount() - heapBlocks;
  for (CStringTreeBlock *block = blockList; block != nullptr;) {
    CStringTreeBlock *older = block->next;
    if (slabBlocks != 0) {
      --slabBlocks;
    } else {
      ::operator delete(block);
    }
    block = older;
  }
  while (slabs != nullptr) {
    char *older = NextSlab(slabs);
    UnmapSlab(slabs);
    slabs = older;
  }
  blockList = nullptr;
  freeList = nullptr;
  heapBlocks = slabCount = slabBlocksLeft = 0;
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
  std::swap(heapBlocks, other.heapBlocks);
  std::swap(slabCount, other.slabCount);
  std::swap(slabs, other.slabs);
  std::swap(slabBlocksLeft, other.slabBlocksLeft);
}

// ReleaseBlocks frees the last heapBlocks blocks of the list as heap
// requests, so the heap blocks of both pools go to the end: other's slab
// blocks, then this pool's list, then other's heap blocks.
void NodePool::Adopt(NodePool &other) noexcept {
  std::lock_guard<PoolLock> mine(lock);
  std::lock_guard<PoolLock> theirs(other.lock);
  if (other.blockList == nullptr) {
    return;
  }
  CStringTreeBlock *otherHeap = other.blockList;
  CStringTreeBlock *lastSlabBlock = nullptr;
  for (size_t n = other.BlockCount() - other.heapBlocks; n != 0; --n) {
    lastSlabBlock = otherHeap;
    otherHeap = otherHeap->next;
  }
  CStringTreeBlock **end = &blockList;
  while (*end != nullptr) {
    end = &(*end)->next;
  }
  *end = otherHeap;
  if (lastSlabBlock != nullptr) {
    lastSlabBlock->next = blockList;
    blockList = other.blockList;
  }

  if (CStringTreeNode *last = other.freeList) {
    while (last->next != nullptr) {
      last = last->next;
    }
    last->next = freeList;
    freeList = other.freeList;
  }

  // New blocks are carved from the newest slab: the one with more left.
  if (other.slabs != nullptr) {
    char *last = other.slabs;
    while (NextSlab(last) != nullptr) {
      last = NextSlab(last);
    }
    if (slabs == nullptr || other.slabBlocksLeft > slabBlocksLeft) {
      SetNextSlab(last, slabs);
      slabs = other.slabs;
      slabBlocksLeft = other.slabBlocksLeft;
    } else {
      SetNextSlab(last, NextSlab(slabs));
      SetNextSlab(slabs, other.slabs);
    }
  }

  grownCount += other.grownCount;
  freeCount += other.freeCount;
  releasedCount += other.releasedCount;
  reusedCount += other.reusedCount;
  heapBlocks += other.heapBlocks;
  slabCount += other.slabCount;
  other.freeList = nullptr;
  other.freeCount = 0;
  other.blockList = nullptr;
  other.heapBlocks = other.slabCount = other.slabBlocksLeft = 0;
  other.slabs = nullptr;
}

} // namespace stringtree::detail
