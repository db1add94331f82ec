// The node pool: block growth, the order in which records are handed out,
// last-in first-out reuse, and Purge.
#include "TreeTestSupport.h"
#include "support/StringTreeCheck.h"
#include "support/TreeAccess.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

namespace {

using Internals = TreeAccess;

// Walks the block list from its head; a tree that has allocated no pool record has a null list and
// gives 0.
int BlockCount(const CStringTree &tree) {
  int blocks = 0;
  for (const CStringTreeBlock *block = Internals::BlockList(tree);
       block != nullptr; block = block->next) {
    ++blocks;
  }
  return blocks;
}

// The root exists while the block list is still null, so it does not come from a pool block and
// the counters start at zero.
TEST(Pool, NewTreeHoldsTheRootAlone) {
  CStringTree tree(false);
  const CStringTreeNode *root = Internals::Root(tree);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->label.Text(), nullptr);
  EXPECT_EQ(root->child, nullptr);
  EXPECT_EQ(root->next, nullptr);
  EXPECT_EQ(root->count, 0);
  EXPECT_EQ(Internals::BlockList(tree), nullptr);
  EXPECT_EQ(Internals::FreeList(tree), nullptr);
  const PoolStats stats = Internals::Stats(tree);
  EXPECT_EQ(stats.grownCount + stats.freeCount + stats.releasedCount +
                stats.reusedCount,
            0);
}

TEST(Pool, BlockIsHandedOutFromItsLastRecordDown) {
  CStringTree tree(false);
  CStringTreeNode *first = Internals::AllocNode(tree);
  ASSERT_EQ(BlockCount(tree), 1);
  CStringTreeNode *records = Internals::BlockList(tree)->nodes;
  EXPECT_EQ(first, records + TreeAccess::kBlockNodes - 1);
  EXPECT_EQ(first->count, 0);
  EXPECT_EQ(first->userValue, 0u);
  EXPECT_EQ(first->label.Text(), nullptr);
  EXPECT_EQ(first->child, nullptr);

  // The first allocation took record 999, so this loop takes 998 down to 0. That uses up the block
  // without adding another and leaves the free list empty.
  for (int i = TreeAccess::kBlockNodes - 2; i >= 0; --i) {
    ASSERT_EQ(Internals::AllocNode(tree), records + i) << "record " << i;
  }
  EXPECT_EQ(BlockCount(tree), 1);
  EXPECT_EQ(Internals::FreeList(tree), nullptr);

  // Remembered before the next allocation, because a new block goes to the front of the list and
  // the old one is then reached through its next pointer.
  const CStringTreeBlock *firstBlock = Internals::BlockList(tree);
  CStringTreeNode *next = Internals::AllocNode(tree);
  ASSERT_EQ(BlockCount(tree), 2);
  EXPECT_EQ(Internals::BlockList(tree)->next, firstBlock);
  EXPECT_EQ(next,
            Internals::BlockList(tree)->nodes + TreeAccess::kBlockNodes - 1);
}

// The allocation that adds a block takes one of the 1000 records directly and the other 999 become
// free, so grownCount and freeCount are both 999. Only the second allocation draws from the free
// list, which lowers freeCount to 998 and raises reusedCount to 1.
TEST(Pool, StatisticsOfTheFirstTwoAllocations) {
  CStringTree tree(false);
  Internals::AllocNode(tree);
  PoolStats stats = Internals::Stats(tree);
  EXPECT_EQ(stats.grownCount, 999);
  EXPECT_EQ(stats.freeCount, 999);
  EXPECT_EQ(stats.releasedCount, 0);
  EXPECT_EQ(stats.reusedCount, 0);

  Internals::AllocNode(tree);
  stats = Internals::Stats(tree);
  EXPECT_EQ(stats.grownCount, 999);
  EXPECT_EQ(stats.freeCount, 998);
  EXPECT_EQ(stats.reusedCount, 1);
}

TEST(Pool, ReleasedNodeIsTheNextOneHandedOut) {
  CStringTree tree(false);
  CStringTreeNode *a = Internals::AllocNode(tree);
  CStringTreeNode *b = Internals::AllocNode(tree);
  a->count = 7;
  a->userValue = 9;
  b->count = 3;
  // a is released before b, so b is on top of the free list and comes back first, then a.
  Internals::FreeNode(tree, a);
  Internals::FreeNode(tree, b);
  EXPECT_EQ(Internals::Stats(tree).releasedCount, 2);
  EXPECT_EQ(Internals::AllocNode(tree), b);
  CStringTreeNode *again = Internals::AllocNode(tree);
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->count, 0);
  EXPECT_EQ(again->userValue, 0u);
}

// Where a record lies: its block, counted from the oldest, and its place
// in the block.
std::pair<int, long> PlaceOf(const CStringTree &tree,
                             const CStringTreeNode *node) {
  // The list starts with the newest block, so the number counts down from the total: with two
  // blocks the head gets 1 and the oldest gets 0. Two trees have different addresses, but their
  // places can be compared.
  int blocks = BlockCount(tree);
  for (const CStringTreeBlock *block = Internals::BlockList(tree);
       block != nullptr; block = block->next) {
    --blocks;
    if (node >= block->nodes && node < block->nodes + TreeAccess::kBlockNodes) {
      return {blocks, static_cast<long>(node - block->nodes)};
    }
  }
  // No block of this tree contains the node.
  return {-1, -1};
}

// A list taken at once holds the records that as many single allocations
// hand out, in their order and with their statistics: released ones first,
// then the rest of the block, then a new block from its last record down.
TEST(Pool, AListTakenAtOnceIsWhatSingleAllocationsHandOut) {
  CStringTree single(false), batch(false);
  for (CStringTree *tree : {&single, &batch}) {
    std::vector<CStringTreeNode *> taken;
    // Takes 999 of the 1000 records, so only record 0 is left. taken[i] is record 999 - i, which
    // gives 994 for taken[5] and 499 for taken[500].
    for (int i = 0; i < TreeAccess::kBlockNodes - 1; ++i) {
      taken.push_back(Internals::AllocNode(*tree));
    }
    Internals::FreeNode(*tree, taken[5]);   // record 994
    Internals::FreeNode(*tree, taken[500]); // record 499
  }
  std::vector<std::pair<int, long>> one, list;
  for (int i = 0; i < 6; ++i) {
    one.push_back(PlaceOf(single, Internals::AllocNode(single)));
  }
  // The batch is chained through next and ends in null. A list that is too long or too short makes
  // the two vectors differ.
  const CStringTreeNode *node = Internals::TakeList(batch, 6);
  for (; node != nullptr; node = node->next) {
    EXPECT_EQ(node->count, 0);
    EXPECT_EQ(node->child, nullptr);
    list.push_back(PlaceOf(batch, node));
  }
  EXPECT_EQ(list, one);
  // 499 was released last and comes first, then 994, then the untouched record 0. The fourth
  // allocation finds nothing free and adds block 1, which is handed out from record 999 down.
  EXPECT_EQ(one,
            (std::vector<std::pair<int, long>>{
                {0, 499}, {0, 994}, {0, 0}, {1, 999}, {1, 998}, {1, 997}}));
  const PoolStats a = Internals::Stats(single), b = Internals::Stats(batch);
  EXPECT_EQ(
      std::tie(a.grownCount, a.freeCount, a.releasedCount, a.reusedCount),
      std::tie(b.grownCount, b.freeCount, b.releasedCount, b.reusedCount));
}

TEST(Pool, FreeSubtreeReleasesDescendantsFirst) {
  CStringTree tree(true);
  AddAll(tree, {"in", "int", "into"});
  // in -> [<NULL>, t -> [<NULL>, o]]; post-order release: marker, marker, o,
  // t, in.
  CStringTreeNode *in = const_cast<CStringTreeNode *>(NodeAt(tree, {"in"}));
  const CStringTreeNode *t = NodeAt(tree, {"in", "t"});
  ASSERT_NE(in, nullptr);
  ASSERT_NE(t, nullptr);
  // The markers and o are looked up before the release, because the free list links records
  // through next and so overwrites the sibling links.
  const CStringTreeNode *inMarker = in->child;
  const CStringTreeNode *tMarker = t->child;
  ASSERT_NE(tMarker, nullptr);
  const CStringTreeNode *o = tMarker->next;

  Internals::FreeSubtree(tree, in);
  std::vector<const CStringTreeNode *> freeOrder;
  const CStringTreeNode *node = Internals::FreeList(tree);
  // Released records are pushed on the front, so the free list shows the release order backwards:
  // in was released last and stands first. Only the first five entries belong to the subtree; the
  // rest of the block follows them.
  for (int i = 0; i < 5; ++i, node = node->next) {
    freeOrder.push_back(node);
  }
  EXPECT_EQ(freeOrder, (std::vector<const CStringTreeNode *>{in, t, o, tMarker,
                                                             inMarker}));
  // The root still points at the released node; detach it so the tree's
  // destructor does not release it twice.
  const_cast<CStringTreeNode *>(Internals::Root(tree))->child = nullptr;
}

TEST(Pool, PurgeKeepsTheRootAndFreesEveryBlock) {
  CStringTree tree(true);
  // The products are all different and the largest, 2999 * 7919 = 23749081, fits in an int. This
  // many words need more than one block, so Purge has a real list to free.
  for (int i = 0; i < 3000; ++i) {
    tree.Add(std::to_string(i * 7919).c_str());
  }
  const CStringTreeNode *root = Internals::Root(tree);
  // Copied before Purge, whose releases add to the same counters; Purge does not reset them.
  const PoolStats before = Internals::Stats(tree);
  ASSERT_GT(BlockCount(tree), 1);

  tree.Purge();
  EXPECT_EQ(Internals::Root(tree), root);
  EXPECT_EQ(root->child, nullptr);
  EXPECT_EQ(root->count, 0);
  EXPECT_EQ(Internals::BlockList(tree), nullptr);
  EXPECT_EQ(Internals::FreeList(tree), nullptr);
  EXPECT_GT(Internals::Stats(tree).releasedCount, before.releasedCount);
  // "0" was the first word added, for i = 0, so a count of 0 shows that Purge removed it.
  EXPECT_EQ(tree.Find("0", true), 0);
  EXPECT_EQ(CheckInvariants(tree), "");

  // The pool still works after Purge: with no free record left, the next allocation adds a first
  // block again.
  Internals::AllocNode(tree);
  EXPECT_EQ(BlockCount(tree), 1);
}

TEST(Pool, PurgeOfAnEmptyTreeAndPurgeTwice) {
  CStringTree tree(false);
  const CStringTreeNode *root = Internals::Root(tree);
  // Here the tree has never allocated a block, so both calls run with null block and free lists.
  tree.Purge();
  tree.Purge();
  EXPECT_EQ(Internals::Root(tree), root);
  EXPECT_EQ(Internals::BlockList(tree), nullptr);
  EXPECT_EQ(Internals::FreeList(tree), nullptr);

  // Now the first Purge has a word to remove and the second meets a tree that was just emptied.
  // The root must be the same node throughout, since the test keeps reading through the pointer
  // taken at the start.
  tree.Add("x");
  tree.Purge();
  tree.Purge();
  EXPECT_EQ(Internals::Root(tree), root);
  EXPECT_EQ(root->child, nullptr);
  EXPECT_EQ(tree.Find("x", true), 0);
  // Adding the same word again succeeds, so the emptied tree can be filled anew.
  EXPECT_TRUE(tree.Add("x"));
}

} // namespace
