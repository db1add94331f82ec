// Heap exhaustion: the k-th heap request of a run of Add calls fails, for
// every k. The failed Add must leave the tree exactly as it was, nothing may
// leak, and the tree must go on working afterwards.
#include "TreeTestSupport.h"
#include "support/StringTreeCheck.h"
#include "support/TreeAccess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <utility>

namespace {

// Counters of this test binary's replacement operator new.
long long heapRequests = 0;
long long failingRequest = -1; // none
long long liveBlocks = 0;

void *Allocate(std::size_t size) {
  if (++heapRequests == failingRequest) {
    throw std::bad_alloc();
  }
  void *memory = std::malloc(size != 0 ? size : 1);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  ++liveBlocks;
  return memory;
}

void Release(void *memory) {
  if (memory != nullptr) {
    --liveBlocks;
    std::free(memory);
  }
}

} // namespace

void *operator new(std::size_t size) { return Allocate(size); }
void *operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void *memory) noexcept { Release(memory); }
void operator delete[](void *memory) noexcept { Release(memory); }
void operator delete(void *memory, std::size_t) noexcept { Release(memory); }
void operator delete[](void *memory, std::size_t) noexcept { Release(memory); }
// The forms that return null (std::stable_sort's buffer asks for one), so
// that every request goes through the counters and one allocator.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete(void *memory, const std::nothrow_t &) noexcept {
  Release(memory);
}
void operator delete[](void *memory, const std::nothrow_t &) noexcept {
  Release(memory);
}

namespace {

// Splits labels, extends leaves, repeats strings (the empty one too) and
// makes every kind of heap request the tree has: a second pool block, a
// second label chunk, labels too long for the label store's classes, child
// indexes that are made, grown and carried along by a split.
std::vector<std::string> Workload() {
  std::vector<std::string> texts = {"insane", "in",     "in",   "instance",
                                    "int",    "into",   "i)",   "",
                                    "",       "insane", "\xE9", "a"};
  for (int i = 0; i < 1100; ++i) {
    texts.push_back("k" + std::to_string(i * 37 % 1500));
  }
  for (int i = 0; i < 30; ++i) {
    texts.push_back("L" + std::to_string(i) + std::string(300, 'l'));
  }
  for (int i = 0; i < 2500; ++i) {
    texts.push_back("pad" + std::to_string(i) + std::string(20, 'z'));
  }
  texts.push_back("pa"); // splits "pad", whose index goes to the tail "d"
  return texts;
}

// Each merge of this workload's removals makes a label too long for the
// label store's classes, so it is a heap request of its own.
std::vector<std::string> MergingWorkload() {
  std::vector<std::string> texts;
  for (int i = 0; i < 20; ++i) {
    const std::string shared = "r" + std::to_string(i) + std::string(300, 'p');
    texts.push_back(shared + "a" + std::string(50, 'q'));
    texts.push_back(shared + "b" + std::string(50, 'q'));
  }
  return texts;
}

// The tree view shows every node and label in list order; with the counts it
// pins down the tree's whole state.
struct Snapshot {
  std::vector<std::string> view;
  std::map<std::string, std::pair<int, std::optional<uint32_t>>> counts;
};

Snapshot Take(const CStringTree &tree, const std::vector<std::string> &texts) {
  Snapshot snapshot{TreeViewLines(tree), {}};
  for (const std::string &text : texts) {
    snapshot.counts[text] = {tree.Find(text.c_str(), true), tree.Value(text)};
  }
  return snapshot;
}

void ExpectSame(const Snapshot &a, const Snapshot &b, long long k) {
  EXPECT_EQ(a.view, b.view) << "request " << k;
  EXPECT_EQ(a.counts, b.counts) << "request " << k;
}

using Operation = void (*)(CStringTree &tree, const std::string &text);

void AddOne(CStringTree &tree, const std::string &text) {
  tree.Add(text.c_str());
}
void TallyOne(CStringTree &tree, const std::string &text) { tree.Tally(text); }
void AssignOne(CStringTree &tree, const std::string &text) {
  tree.Assign(text, static_cast<uint32_t>(text.size()));
}
void RemoveOne(CStringTree &tree, const std::string &text) {
  tree.Remove(text.c_str());
}
void RemoveWithPrefix(CStringTree &tree, const std::string &text) {
  tree.RemovePrefix(text);
}
// The iterator Erase returns, whose long text is on the heap, goes into one
// that holds nothing there yet: no request may come after the string is gone.
void EraseWhereFound(CStringTree &tree, const std::string &text) {
  const CStringTree::const_iterator it = tree.Locate(text);
  if (it != tree.end()) {
    CStringTree::const_iterator next;
    next = tree.Erase(it);
    EXPECT_TRUE(next == tree.end() || !next.Text().empty());
  }
}
void SortingOn(CStringTree &tree, const std::string &) {
  tree.SetSorting(true);
}

// For k = 1, 2, ... until a run completes: applies op to every text in turn,
// on a tree that holds `initial`, with the k-th heap request failing. The
// tree must then equal one that applied only the completed operations, go on
// to match it once both finish the run, stay consistent and leak nothing.
// Returns how many runs it took.
long long FailEachRequestInTurn(bool sorting,
                                const std::vector<std::string> &initial,
                                const std::vector<std::string> &texts,
                                Operation op) {
  bool completed = false;
  long long k = 1;
  for (; !completed; ++k) {
    const long long liveBefore = liveBlocks;
    {
      CStringTree tree(sorting);
      AddAll(tree, initial);
      size_t done = 0;
      failingRequest = heapRequests + k;
      try {
        for (; done < texts.size(); ++done) {
          op(tree, texts[done]);
        }
        completed = true;
      } catch (const std::bad_alloc &) {
      }
      failingRequest = -1;
      EXPECT_EQ(CheckInvariants(tree), "") << "request " << k;

      CStringTree reference(sorting);
      AddAll(reference, initial);
      for (size_t i = 0; i < done; ++i) {
        op(reference, texts[i]);
      }
      ExpectSame(Take(tree, texts), Take(reference, texts), k);
      EXPECT_EQ(tree.Size(), reference.Size()) << "request " << k;

      for (size_t i = done; i < texts.size(); ++i) {
        op(tree, texts[i]);
        op(reference, texts[i]);
      }
      ExpectSame(Take(tree, texts), Take(reference, texts), k);
      EXPECT_EQ(CheckInvariants(tree), "") << "request " << k;
    }
    EXPECT_EQ(liveBlocks, liveBefore) << "leak after request " << k;
    if (testing::Test::HasFailure()) {
      break;
    }
  }
  return k;
}

TEST(AllocationFailure, FailedAddChangesNothingAndLeaksNothing) {
  const std::vector<std::string> texts = Workload();
  for (const bool sorting : {true, false}) {
    CStringTree full(sorting);
    AddAll(full, texts);
    const CStringTree::MemoryUse use = full.Memory();
    ASSERT_GE(use.blocks, 2u) << "the workload should need two pool blocks";
    ASSERT_GT(use.labelBytes, 30u * 300 + 4096 + 8192)
        << "the workload should need two label chunks and long labels";
    ASSERT_GT(use.indexBytes, 0u) << "the workload should make child indexes";
    // One request a block, one a chunk, one a long label, some indexes.
    EXPECT_GT(FailEachRequestInTurn(sorting, {}, texts, AddOne),
              2 * 2 + 2 + 30);
  }
}

TEST(AllocationFailure, FailedTallyOrAssignChangesNothingAndLeaksNothing) {
  const std::vector<std::string> texts = Workload();
  for (const bool sorting : {true, false}) {
    for (const Operation op : {TallyOne, AssignOne}) {
      EXPECT_GT(FailEachRequestInTurn(sorting, {}, texts, op), 2 * 2 + 2 + 30);
    }
  }
}

// Remove makes a heap request only for a merged label too long for the
// label store's classes (or a new chunk).
// So do RemovePrefix and Erase; Erase's iterator may make requests of its
// own for long texts, before anything changes.
TEST(AllocationFailure, FailedRemoveChangesNothingAndLeaksNothing) {
  const std::vector<std::string> texts = MergingWorkload();
  for (const Operation op : {RemoveOne, RemoveWithPrefix, EraseWhereFound}) {
    for (const bool sorting : {true, false}) {
      EXPECT_GT(FailEachRequestInTurn(sorting, texts, texts, op), 20)
          << "merges should have made heap requests";
    }
  }
}

// Sorting every list makes no heap request at all: the first run, with its
// first request failing, completes.
TEST(AllocationFailure, SortingOnMakesNoHeapRequest) {
  EXPECT_EQ(FailEachRequestInTurn(false, Workload(), {"one pass"}, SortingOn),
            2);
}

// Two trees whose merge makes every kind of heap request a merge has: new
// nodes for heads and leaves that gain children (more than the free
// records, so a pool block), head labels in the label store (a new chunk)
// and past its classes, indexes made and grown, and the walks' stacks.
std::vector<std::string> MergeWorkload(char side) {
  std::vector<std::string> texts = {"in", "insane", std::string(1, side),
                                    std::string("shared"),
                                    std::string("deep") + side};
  for (int i = 0; i < 1200; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", i);
    texts.push_back(std::string("w") + number + "-" + side);
  }
  for (int i = 0; i < 20; ++i) {
    texts.push_back("L" + std::to_string(i) + std::string(300, 'l') + side);
  }
  for (int i = 0; i < 150; ++i) {
    texts.push_back("M" + std::to_string(i) + std::string(40, 'm') + side);
  }
  // Ten children of "x" on each side: an index that grows; five of "y": one
  // that is made.
  const std::string bytes = side == 'a' ? "abcdefghij" : "klmnopqrst";
  for (const char c : bytes) {
    texts.push_back(std::string("x") + c);
  }
  for (const char c : bytes.substr(0, 5)) {
    texts.push_back(std::string("y") + c + side);
  }
  for (int depth = 1; depth < 40; ++depth) {
    texts.push_back(std::string(static_cast<size_t>(depth), 'd') + side);
  }
  return texts;
}

// A merge whose k-th heap request fails leaves both trees as they were and
// leaks nothing, for every k; the merge then goes through.
TEST(AllocationFailure, FailedMergeLeavesBothTrees) {
  const std::vector<std::string> ours = MergeWorkload('a');
  const std::vector<std::string> theirs = MergeWorkload('b');
  std::vector<std::string> all = ours;
  all.insert(all.end(), theirs.begin(), theirs.end());
  for (const auto &[intoSorted, fromSorted] :
       {std::pair{true, true}, std::pair{true, false}, std::pair{false, true},
        std::pair{false, false}}) {
    CStringTree expected(intoSorted);
    AddAll(expected, all);
    bool completed = false;
    long long k = 1;
    for (; !completed && !testing::Test::HasFailure(); ++k) {
      const long long liveBefore = liveBlocks;
      {
        CStringTree into(intoSorted);
        CStringTree from(fromSorted);
        AddAll(into, ours);
        AddAll(from, theirs);
        const Snapshot intoBefore = Take(into, all);
        const Snapshot fromBefore = Take(from, all);
        failingRequest = heapRequests + k;
        try {
          into.Merge(std::move(from));
          completed = true;
        } catch (const std::bad_alloc &) {
        }
        failingRequest = -1;
        EXPECT_EQ(CheckInvariants(into), "") << "request " << k;
        EXPECT_EQ(CheckInvariants(from), "") << "request " << k;
        if (!completed) {
          ExpectSame(Take(into, all), intoBefore, k);
          ExpectSame(Take(from, all), fromBefore, k);
          into.Merge(std::move(from));
        }
        EXPECT_EQ(Take(into, all).counts, Take(expected, all).counts)
            << "request " << k;
        EXPECT_EQ(from.Size(), 0u);
      }
      EXPECT_EQ(liveBlocks, liveBefore) << "leak after request " << k;
    }
    // A block, a chunk, 20 long labels, three indexes, the stacks.
    EXPECT_GT(k, 1 + 1 + 20 + 3 + 2) << "merges should make heap requests";
  }
}

// Copying and loading build a new tree: a failed heap request throws out of
// them and leaves nothing behind, for every request in turn.
TEST(AllocationFailure, FailedCopyOrLoadLeaksNothing) {
  for (const bool sorting : {true, false}) {
    CStringTree full(sorting);
    AddAll(full, Workload());
    std::ostringstream saved;
    full.Save(saved);
    const std::string bytes = saved.str();
    const std::string version2 = TreeAccess::FileOfVersion2(full);
    const std::vector<std::string> expected = TreeViewLines(full);
    const std::function<CStringTree()> makers[] = {
        [&] { return CStringTree(full); },
        [&] {
          std::istringstream in(bytes);
          return CStringTree::Load(in);
        },
        [&] {
          std::istringstream in(version2);
          return CStringTree::Load(in);
        }};
    for (const auto &make : makers) {
      bool completed = false;
      for (long long k = 1; !completed && !testing::Test::HasFailure(); ++k) {
        const long long liveBefore = liveBlocks;
        failingRequest = heapRequests + k;
        try {
          const CStringTree made = make();
          failingRequest = -1;
          completed = true;
          EXPECT_EQ(TreeViewLines(made), expected);
        } catch (const std::bad_alloc &) {
        }
        failingRequest = -1;
        EXPECT_EQ(liveBlocks, liveBefore) << "leak after request " << k;
      }
    }
  }
}

// A list of nodes that needs one more block gives back the records it took
// when the block cannot be had: the free list and the statistics are as
// they were, and the next try takes the same records.
TEST(AllocationFailure, AListThatCannotGrowGivesItsRecordsBack) {
  CStringTree tree;
  for (int i = 0; i < TreeAccess::kBlockNodes - 3; ++i) {
    TreeAccess::AllocNode(tree);
  }
  const auto freeRecords = [&] {
    std::vector<const CStringTreeNode *> records;
    for (const CStringTreeNode *node = TreeAccess::FreeList(tree);
         node != nullptr; node = node->next) {
      records.push_back(node);
    }
    return records;
  };
  const auto stats = [&] {
    const PoolStats s = TreeAccess::Stats(tree);
    return std::vector<int32_t>{s.grownCount, s.freeCount, s.releasedCount,
                                s.reusedCount};
  };
  const std::vector<const CStringTreeNode *> before = freeRecords();
  ASSERT_EQ(before.size(), 3u);
  const std::vector<int32_t> statsBefore = stats();
  failingRequest = heapRequests + 1;
  EXPECT_THROW(TreeAccess::TakeList(tree, 5), std::bad_alloc);
  failingRequest = -1;
  EXPECT_EQ(freeRecords(), before);
  EXPECT_EQ(stats(), statsBefore);
  const CStringTreeNode *list = TreeAccess::TakeList(tree, 5);
  for (const CStringTreeNode *record : before) {
    EXPECT_EQ(list, record);
    list = list->next;
  }
}

// Compact builds its copy before it lets the old tree go: a failed heap
// request leaves the tree as it was and leaks nothing, for every request.
TEST(AllocationFailure, FailedCompactLeavesTheTree) {
  for (const bool sorting : {true, false}) {
    CStringTree tree(sorting);
    AddAll(tree, Workload());
    const std::vector<std::string> expected = TreeViewLines(tree);
    bool completed = false;
    for (long long k = 1; !completed && !testing::Test::HasFailure(); ++k) {
      const long long liveBefore = liveBlocks;
      failingRequest = heapRequests + k;
      try {
        tree.Compact();
        completed = true;
      } catch (const std::bad_alloc &) {
        EXPECT_EQ(liveBlocks, liveBefore) << "leak after request " << k;
      }
      failingRequest = -1;
      EXPECT_EQ(TreeViewLines(tree), expected) << "request " << k;
    }
  }
}

} // namespace

namespace {

// Reading makes no heap request for strings of ordinary length: not a copy
// of an iterator that once stood on a long string, not a reverse walk (whose
// every step copies an iterator), not a prefix range.
TEST(HeapRequests, NoneWhileReadingOrdinaryStrings) {
  CStringTree tree;
  for (int i = 0; i < 3000; ++i) {
    tree.Add("w" + std::to_string(i));
  }
  const std::string longText = "w1" + std::string(100, 'z');
  tree.Add(longText); // longer than an iterator keeps inside
  auto walked = tree.begin();
  while (walked.Text() != longText) {
    ++walked;
  }
  ++walked; // on to a short string, by the same iterator
  ASSERT_LT(walked.Text().size(), 10u);

  long long before = heapRequests;
  long long sum = 0;
  for (int i = 0; i < 100; ++i) {
    const CStringTree::const_iterator copy = walked;
    sum += copy.Count();
  }
  EXPECT_EQ(heapRequests - before, 0) << "copies of a walked iterator";

  tree.Remove(longText);
  before = heapRequests;
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    sum += it->count;
  }
  EXPECT_EQ(heapRequests - before, 0) << "a reverse walk";
  before = heapRequests;
  for (const auto &entry : tree.PrefixRange("w1")) {
    sum += entry.count;
  }
  EXPECT_EQ(heapRequests - before, 0) << "a prefix range";
  EXPECT_EQ(sum, 100 + 3000 + 1111);
}

} // namespace
