// Heap exhaustion: the k-th heap request of a run of Add calls fails, for
// every k. The failed Add must leave the tree exactly as it was, nothing may
// leak, and the tree must go on working afterwards.
#include "TreeTestSupport.h"
#include "tree/StringTreeCheck.h"
#include "tree/StringTreeInternals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <new>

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

namespace {

// Splits labels, extends leaves, repeats strings (the empty one too) and
// needs a second pool block.
std::vector<std::string> Workload() {
  std::vector<std::string> texts = {"insane", "in",     "in",   "instance",
                                    "int",    "into",   "i)",   "",
                                    "",       "insane", "\xE9", "a"};
  for (int i = 0; i < 1100; ++i) {
    texts.push_back("k" + std::to_string(i * 37 % 1500));
  }
  return texts;
}

// The tree view shows every node and label in list order; with the counts it
// pins down the tree's whole state.
struct Snapshot {
  std::vector<std::string> view;
  std::map<std::string, int> counts;
};

Snapshot Take(const CStringTree &tree, const std::vector<std::string> &texts) {
  Snapshot snapshot{TreeViewLines(tree), {}};
  for (const std::string &text : texts) {
    snapshot.counts[text] = tree.Find(text.c_str(), true);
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
void RemoveOne(CStringTree &tree, const std::string &text) {
  tree.Remove(text.c_str());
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
  CStringTree full(true);
  AddAll(full, texts);
  ASSERT_NE(CStringTreeInternals::BlockList(full)->next, nullptr)
      << "the workload should need a second pool block";
  for (const bool sorting : {true, false}) {
    EXPECT_GT(FailEachRequestInTurn(sorting, {}, texts, AddOne),
              static_cast<long long>(texts.size()));
  }
}

// Remove allocates only when it merges a node with its last child.
TEST(AllocationFailure, FailedRemoveChangesNothingAndLeaksNothing) {
  const std::vector<std::string> texts = Workload();
  EXPECT_GT(FailEachRequestInTurn(true, texts, texts, RemoveOne), 10)
      << "merges should have made heap requests";
}

} // namespace
