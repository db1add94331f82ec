// The tree's pieces on their own: the node pool, the label store, label words
// and the child index.
#include "tree/core/ChildIndex.h"
#include "tree/core/ChildLists.h"
#include "tree/core/LabelStore.h"
#include "tree/core/NodePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using stringtree::detail::ChildIndex;
using stringtree::detail::ChildLists;
using stringtree::detail::LabelStore;
using stringtree::detail::NodePool;

// The first Alloc finds no free record and adds a block of 1000. It hands out record 999 and
// leaves the other 999 on the free list, which is why grownCount is 999 and not 1000.
TEST(NodePool, HandsOutABlockFromItsLastRecordAndReusesLastInFirstOut) {
  NodePool pool;
  CStringTreeNode *first = pool.Alloc();
  ASSERT_EQ(pool.BlockCount(), 1u);
  CStringTreeNode *records = pool.BlockList()->nodes;
  EXPECT_EQ(first, records + NodePool::kBlockNodes - 1);
  EXPECT_EQ(pool.Alloc(), records + NodePool::kBlockNodes - 2);

  // Nonzero values go in before the release, so the zeros read afterwards show that a reused
  // record comes back cleared.
  first->count = 5;
  first->userValue = 6;
  pool.Free(first);
  EXPECT_EQ(pool.FreeList(), first);
  CStringTreeNode *again = pool.Alloc();
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->count, 0);
  EXPECT_EQ(again->userValue, 0u);

  // freeCount runs 999, 998, 999, 998 over the two allocations, the release and the last
  // allocation. reusedCount is 2 because the allocation that added the block does not count as
  // reuse.
  const NodePool::Stats stats = pool.Statistics();
  EXPECT_EQ(stats.grownCount, 999);
  EXPECT_EQ(stats.freeCount, 998);
  EXPECT_EQ(stats.releasedCount, 1);
  EXPECT_EQ(stats.reusedCount, 2);

  pool.ReleaseBlocks();
  EXPECT_EQ(pool.BlockCount(), 0u);
  EXPECT_EQ(pool.FreeList(), nullptr);
  EXPECT_EQ(pool.Statistics().grownCount, 999); // only construction resets
}

// Past its first blocks from the heap, a pool carves blocks from 2 MB slabs;
// every record is handed out once, and releasing gives the slabs back.
TEST(NodePool, LaterBlocksComeFromSlabs) {
  NodePool pool;
  // One block more than the heap blocks and one full slab provide, so a second slab must be mapped
  // for a single block. MappedBytes counts that slab whole.
  const size_t blocks = NodePool::kHeapBlocks + NodePool::kSlabBlocks + 1;
  std::vector<CStringTreeNode *> nodes;
  for (size_t i = 0; i < blocks * NodePool::kBlockNodes; ++i) {
    nodes.push_back(pool.Alloc());
    nodes.back()->count = 1; // each record written once
  }
  EXPECT_EQ(pool.BlockCount(), blocks);
  EXPECT_EQ(pool.MappedBytes(), 2 * NodePool::kSlabBytes);
  EXPECT_EQ(pool.BytesHeld(), NodePool::kHeapBlocks * NodePool::kBlockBytes +
                                  2 * NodePool::kSlabBytes);
  // Sorting puts equal pointers side by side, so adjacent_find reaches the end only if no record
  // was handed out twice.
  std::sort(nodes.begin(), nodes.end());
  EXPECT_EQ(std::adjacent_find(nodes.begin(), nodes.end()), nodes.end());
  for (const CStringTreeBlock *block = pool.BlockList(); block != nullptr;
       block = block->next) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block->nodes) % NodePool::kLineBytes,
              0u);
  }
  pool.ReleaseBlocks();
  EXPECT_EQ(pool.BlockCount(), 0u);
  EXPECT_EQ(pool.BytesHeld(), 0u);
}

TEST(LabelStore, CopiesAndReusesSlotsOfTheSameClass) {
  LabelStore labels;
  // Three characters with a flag byte and a terminator take 5 bytes, and the five of "xyz12" take
  // 7. Both fit an 8-byte slot, so the second label can get the slot the first gave back.
  char *a = labels.Make("abc", 3);
  EXPECT_STREQ(a, "abc");
  EXPECT_EQ(labels.BytesHeld(), 4u * 1024); // the first, smallest chunk

  labels.Release(a);
  char *b = labels.Make("xyz12", 5); // the same 8-byte class
  EXPECT_EQ(b, a);
  // This label needs 16 bytes with its flag and terminator, so it cannot share b's slot. The text
  // checks then show that neither label overwrote the other.
  char *c = labels.Make("a longer label", 14);
  EXPECT_NE(c, b);
  EXPECT_STREQ(b, "xyz12");
  EXPECT_STREQ(c, "a longer label");
  labels.Release(b);
  labels.Release(c);
}

TEST(LabelStore, JoinsAHeadAndATail) {
  LabelStore labels;
  char *joined = labels.Make("in", 2, "sane", 4);
  EXPECT_STREQ(joined, "insane");
  labels.Release(joined);
}

// Up to seven bytes stand in the label word itself, longer labels in the
// store; either way the word gives the text and its first byte.
TEST(LabelWord, ShortLabelsInlineLongOnesInTheStore) {
  struct Case {
    std::string head, tail;
    bool inStore;
  };
  const Case cases[] = {
      {"a", "", false},
      {"abcdefg", "", false},
      {"abcdefgh", "", true},
      {"in", "sane", false},
      {"ins", "tance", true},
      {"\x80\xff", "z", false},
      {std::string(300, 'x'), "y", true},
  };
  for (const Case &c : cases) {
    // Each case gets a fresh store, so a nonzero BytesHeld can only come from this case's label.
    LabelStore labels;
    ChildLists lists(labels, true);
    // The joined length decides where the label goes, not the length of either part: "in" and
    // "sane" make 6 bytes and stay inline, while "ins" and "tance" make 8 and go to the store.
    const CStringTreeLabel label = lists.LabelFor(c.head, c.tail);
    const std::string text = c.head + c.tail;
    ASSERT_NE(label.Text(), nullptr) << text;
    EXPECT_EQ(label.Text(), text);
    EXPECT_EQ(label.First(), text[0]) << text;
    EXPECT_EQ(labels.BytesHeld() != 0, c.inStore) << text;
    lists.ReleaseLabel(label);
  }
}

TEST(LabelStore, LongLabelsAndManyChunks) {
  LabelStore labels;
  const std::string longText(1000, 'x');
  char *big = labels.Make(longText.c_str(), longText.size());
  EXPECT_EQ(std::string(big), longText);
  EXPECT_EQ(labels.BytesHeld(), 1000u + 2); // flag byte and terminator
  std::vector<char *> small;
  for (int i = 0; i < 5000; ++i) {
    const std::string text = "label" + std::to_string(i);
    small.push_back(labels.Make(text.c_str(), text.size()));
  }
  // A label with a two- to four-digit number has 7 to 9 characters, so 9 to 11 bytes with flag and
  // terminator, which a 12-byte slot holds. The check is a lower bound because the store grows by
  // whole chunks.
  EXPECT_GE(labels.BytesHeld(), 1002u + 5000 * 12); // 12-byte slots
  EXPECT_STREQ(small[4321], "label4321");
  labels.Release(big);
  for (char *label : small) {
    labels.Release(label);
  }
  // The chunks go last, since the small labels lie in them and could not be released afterwards.
  labels.ReleaseChunks();
  EXPECT_EQ(labels.BytesHeld(), 0u);
}

TEST(ChildIndex, KeysInSignedOrderAcrossGroups) {
  ChildIndex *index = ChildIndex::Create(8);
  // Sized once and never resized, because the index keeps the addresses of these elements.
  std::vector<CStringTreeNode> nodes(40);
  // 40 keys: more than two groups of 16, high bytes first in signed order.
  std::string keys;
  // The first ten keys are 0x80 to 0xBF, or -128 to -65 as signed char; the rest run from ':' (58)
  // to 'W' (87). The keys therefore ascend in signed order, and the rank of keys[i] is i.
  for (int i = 0; i < 40; ++i) {
    keys.push_back(static_cast<char>(i < 10 ? 0x80 + 7 * i : '0' + i));
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    // Starting from a capacity of 8, the index must grow on the way to 40 keys. Grown returns a
    // separate index and leaves the old one for the caller to destroy, so the pointer has to be
    // replaced before the insert.
    if (index->Full()) {
      ChildIndex *grown = ChildIndex::Grown(*index);
      ChildIndex::Destroy(index);
      index = grown;
    }
    index->Insert(keys[i], &nodes[i]);
  }
  ASSERT_EQ(index->size, 40u);
  EXPECT_GE(index->capacity, 40u);
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(index->Find(keys[i]), &nodes[i]) << i;
    EXPECT_EQ(index->Rank(keys[i]), i) << i;
  }
  EXPECT_EQ(index->Find('!'), nullptr);
  // Erasing keys[20] closes the gap: keys[21] keeps its node but moves from rank 21 to 20.
  index->Erase(keys[20]);
  EXPECT_EQ(index->Find(keys[20]), nullptr);
  EXPECT_EQ(index->Find(keys[21]), &nodes[21]);
  EXPECT_EQ(index->Rank(keys[21]), 20u);
  ChildIndex::Destroy(index);
}

} // namespace
