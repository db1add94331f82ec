// The node pool: blocks of kBlockNodes records taken from the heap, a
// last-in first-out free list, four statistics, and the lock that guards
// them. Memory goes back to the heap only whole blocks at a time.
//
//   blockList -> [block 2 record] -> [block 1 record] -> null
//                      |                   |
//                      v                   v
//                 [r0 r1 ... r999]    [r0 r1 ... r999]
//
// A block's record and its records are one piece of memory (see AddBlock):
// the first kHeapBlocks blocks each a heap request, later ones carved from
// 2 MB slabs mapped on their own, which the kernel is asked to back with
// huge pages, so that a large tree's descent waits on fewer page-table walks
// while a small tree holds no more than before. A pool that adopted
// another's blocks (a merge of trees) holds the heap blocks of both at the
// end of its list, past every slab block.
//
// A new block is pushed onto the free list from r0 to r999, so it is handed
// out from r999 down to r0. A released node goes to the front of the free
// list and is the next one handed out.
#ifndef STRINGTREE_TREE_CORE_NODEPOOL_H
#define STRINGTREE_TREE_CORE_NODEPOOL_H

#include "tree/core/Node.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace stringtree::detail {

// The pool's lock: held for a few instructions at a time, so an uncontended
// lock or unlock is a single atomic operation and a waiter spins.
class PoolLock {
public:
  void lock() noexcept {
    while (locked.exchange(true, std::memory_order_acquire)) {
      while (locked.load(std::memory_order_relaxed)) {
      }
    }
  }
  void unlock() noexcept { locked.store(false, std::memory_order_release); }

private:
  std::atomic<bool> locked{false};
};

class NodePool {
public:
  static constexpr int kBlockNodes = 1000;
  static constexpr size_t kLineBytes = 64;
  // One heap request a block: its record, then its records on whole cache
  // lines.
  static constexpr size_t kBlockBytes = sizeof(CStringTreeBlock) + kLineBytes -
                                        1 +
                                        kBlockNodes * sizeof(CStringTreeNode);
  static const size_t kHeapBlocks; // blocks from the heap before slabs
  static constexpr size_t kSlabBytes = size_t{2} << 20; // one huge page
  static constexpr size_t kSlabStride =
      (kBlockBytes + kLineBytes - 1) / kLineBytes * kLineBytes;
  // Blocks a slab holds, with room at its end for the link to the next.
  static constexpr size_t kSlabBlocks =
      (kSlabBytes - sizeof(void *)) / kSlabStride;

  NodePool() = default;
  ~NodePool() { ReleaseBlocks(); }
  NodePool(const NodePool &) = delete;
  NodePool &operator=(const NodePool &) = delete;

  // A node with count and userValue 0, no label and no children; next is
  // the free list's and must be set by the caller. Adds a block when the free
  // list is empty; throws std::bad_alloc, changing nothing, when that fails.
  CStringTreeNode *Alloc();

  // A hold of the pool's lock for a build that takes many lists of nodes.
  // While it lives no other call of the pool may come.
  class Batch {
  public:
    explicit Batch(NodePool &owner) : pool(owner) { pool.lock.lock(); }
    ~Batch() { pool.lock.unlock(); }
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

    // n nodes (n >= 1) as n calls of Alloc hand them out, linked through
    // next in that order (the last one's next null): a new block's records
    // lie side by side. Throws std::bad_alloc, changing nothing but the
    // blocks added, when a block cannot be added.
    CStringTreeNode *TakeList(size_t n) {
      CStringTreeNode *first = pool.freeList;
      CStringTreeNode *last = first;
      for (size_t i = 1; last != nullptr && i < n; ++i) {
        last = last->next;
      }
      if (last == nullptr) {
        return pool.TakeListGrowing(n);
      }
      pool.freeList = last->next;
      last->next = nullptr;
      pool.freeCount -= static_cast<uint32_t>(n);
      pool.reusedCount += static_cast<uint32_t>(n);
      return first;
    }

  private:
    NodePool &pool;
  };

  // Puts node at the front of the free list with count and userValue 0 and
  // no label or children.
  void Free(CStringTreeNode *node) noexcept;

  // Calls visit(node) for every record of every block, in the tree or free.
  template <typename Visit> void ForEachRecord(Visit &&visit) {
    for (CStringTreeBlock *block = blockList; block != nullptr;
         block = block->next) {
      for (int i = 0; i < kBlockNodes; ++i) {
        visit(&block->nodes[i]);
      }
    }
  }

  // Returns every block to the heap; the free list becomes empty. Nothing
  // may point into a block any more.
  void ReleaseBlocks() noexcept;

  size_t BlockCount() const;
  // Bytes held for blocks: heap requests and whole slabs.
  size_t BytesHeld() const { return heapBlocks * kBlockBytes + MappedBytes(); }
  size_t MappedBytes() const { return slabCount * kSlabBytes; }

  // Exchanges blocks, free lists and statistics; each keeps its own lock.
  void swap(NodePool &other) noexcept;
  // Takes other's blocks, slabs and free records in, so that other's nodes
  // become this pool's where they stand; other is left empty (its history
  // of counts kept). Makes no heap request: one step a block of each pool,
  // a free record and a slab of other's.
  void Adopt(NodePool &other) noexcept;

  struct Stats {
    int32_t grownCount;
    int32_t freeCount;
    int32_t releasedCount;
    int32_t reusedCount;
  };
  // Only construction sets the statistics to 0. They count modulo 2^32, so
  // a long-running process wraps them around instead of overflowing.
  Stats Statistics() const;

  const CStringTreeNode *FreeList() const { return freeList; }
  const CStringTreeBlock *BlockList() const { return blockList; }

private:
  // Batch::TakeList where the free list holds fewer than n records.
  CStringTreeNode *TakeListGrowing(size_t n);
  void AddBlock();
  // Memory for the next block; throws std::bad_alloc, changing nothing.
  char *BlockMemory();
  static void UnmapSlab(char *slab) noexcept;
  // The link from a slab to the next older one, at the slab's end.
  static char *NextSlab(const char *slab) noexcept;
  static void SetNextSlab(char *slab, char *next) noexcept;

  CStringTreeNode *freeList = nullptr;
  uint32_t grownCount = 0;
  uint32_t freeCount = 0;
  uint32_t releasedCount = 0;
  uint32_t reusedCount = 0;
  CStringTreeBlock *blockList = nullptr;
  size_t heapBlocks = 0; // the oldest blocks
  size_t slabCount = 0;
  char *slabs = nullptr;     // newest first, linked through their ends
  size_t slabBlocksLeft = 0; // not yet carved from the newest slab
  PoolLock lock;
};

} // namespace stringtree::detail

#endif
