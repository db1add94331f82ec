// A tree 20,000 levels deep ("a", "aa", "aaa", ...) through every operation,
// on a thread whose stack is 128 KB: nothing may use stack space that grows
// with the depth of the tree.
#include "SmallStack.h"
#include "TreeTestSupport.h"
#include "support/StringTreeCheck.h"
#include "tree/StringTreeSnapshot.h"

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <streambuf>
#include <string>

namespace {

// Builds the tree of all strings of 1 to kDepth a's, in which every string is a prefix of the
// next, and runs the tree's operations on it inside RunOnSmallStack. The first test works in
// memory: each step relies on what the earlier ones left, and the tree is put back from a copy
// after steps that change it. The second saves the same tree, then queries it both loaded and
// mapped. Expected results follow from the lengths alone.
constexpr size_t kDepth = 20000;

// Counts what is written to it, and its lines.
class CountingBuffer : public std::streambuf {
public:
  size_t lines = 0;
  size_t bytes = 0;

protected:
  // No put area is set, so single characters arrive here. Returning c rather than eof tells the
  // stream that the write succeeded.
  int overflow(int c) override {
    Count(static_cast<char>(c));
    return c;
  }
  std::streamsize xsputn(const char *text, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) {
      Count(text[i]);
    }
    return n;
  }

private:
  void Count(char c) {
    ++bytes;
    lines += c == '\n';
  }
};

// k a's: the last k bytes of a string of kDepth a's.
const char *As(const std::string &all, size_t k) {
  // Points into the buffer of all without copying, so all must outlive the result and k must not
  // exceed its size. As(as, 3) starts at offset 19,997 and ends at the string's own terminator.
  return all.c_str() + all.size() - k;
}

// A failed ASSERT_TRUE leaves only this helper; the calling test goes on with a partly built tree.
void BuildDeepTree(CStringTree &tree, const std::string &as) {
  for (size_t k = 1; k <= kDepth; ++k) {
    ASSERT_TRUE(tree.Add(As(as, k))) << k;
  }
}

TEST(DeepTree, EveryOperationOnASmallStack) {
  RunOnSmallStack([] {
    const std::string as(kDepth, 'a');
    const std::string upper(kDepth, 'A');
    CStringTree tree(false);
    BuildDeepTree(tree, as);
    tree.SetSorting(true); // sorts every list of the deep tree
    EXPECT_EQ(tree.Size(), kDepth);
    EXPECT_EQ(tree.Find(as.c_str(), true), 1);
    EXPECT_EQ(tree.Find(As(as, kDepth / 2), true), 1);
    EXPECT_EQ(tree.Find((as + "b").c_str(), true), 0);
    EXPECT_EQ(tree.Find(upper.c_str(), false), 1);
    EXPECT_EQ(tree.Find((upper + "B").c_str(), false), 0);
    EXPECT_EQ(CheckInvariants(tree), "");

    size_t visits = 0, longest = 0;
    // Returning true keeps a walk going. The counters are captured by reference and add up across
    // walks, hence the resets of visits.
    const auto count = [&](const char *, size_t length, int32_t) {
      ++visits;
      longest = std::max(longest, length);
      return true;
    };
    tree.ForEachWithPrefix("", count);
    EXPECT_EQ(visits, kDepth);
    EXPECT_EQ(longest, kDepth);
    visits = 0;
    tree.ForEachWithPrefix(As(upper, kDepth / 2), count, false);
    // Lengths 10,000 to 20,000 inclusive make 10,001 strings; the upper-case prefix matches
    // because case is ignored.
    EXPECT_EQ(visits, kDepth / 2 + 1);

    EXPECT_EQ(tree.DumpRaw("/dev/null"), 0);
    CountingBuffer counter;
    std::ostream view(&counter);
    tree.DumpTree(view);
    EXPECT_EQ(counter.lines,
              2 * kDepth); // the root, a node and a marker a level
    const CStringTree::MemoryUse use = tree.Memory();
    EXPECT_EQ(use.nodesInUse, 2 * kDepth - 1);

    // Ranges, bounds, steps back and copies at the bottom of the tree.
    const size_t deepest = kDepth - 100;
    size_t ranged = 0;
    for (const CStringTree::Entry &entry : tree.PrefixRange(As(as, deepest))) {
      ranged += entry.text.size() >= deepest;
    }
    // Lengths 19,900 to 20,000, both ends included.
    EXPECT_EQ(ranged, 101u);
    // At byte 19,901 the key has a b where stored strings have an a or have ended, so all of them
    // sort before it.
    EXPECT_EQ(tree.LowerBound(As(as, deepest) + std::string("b")), tree.end());
    EXPECT_EQ(std::prev(tree.end()).Text().size(), kDepth);
    EXPECT_EQ(tree.rbegin()->text.size(), kDepth);
    const CStringTree copy(tree);
    EXPECT_EQ(copy.Size(), kDepth);
    EXPECT_EQ(tree.RemovePrefix(As(as, deepest + 1)), 100u);
    EXPECT_EQ(tree.Size(), deepest);
    EXPECT_EQ(CheckInvariants(tree), "");
    EXPECT_EQ(copy.Locate(as).Text().size(), kDepth);
    // Erase returns the following position, so the loop has no increment. It removes lengths
    // 19,890 to 19,900, which is 11 strings.
    for (auto it = tree.Locate(As(as, deepest - 10)); it != tree.end();) {
      it = tree.Erase(it);
    }
    EXPECT_EQ(tree.Size(), deepest - 11);
    EXPECT_EQ(CheckInvariants(tree), "");
    tree = copy;
    EXPECT_EQ(CheckInvariants(tree), "");

    // The ranked and forgiving lookups down the whole depth.
    const std::vector<CStringTree::Entry> top = tree.TopByCount("", 3);
    ASSERT_EQ(top.size(), 3u);
    // All counts are equal here, so the ranking falls back to text order.
    EXPECT_EQ(top[2].text, "aaa");
    tree.Tally(as);
    EXPECT_EQ(tree.TopByCount("", 1).front().text.size(), kDepth);
    EXPECT_EQ(tree.TopByValue(As(as, 10), 2).size(), 2u);
    const std::vector<CStringTree::NearMatch> near = tree.Near(as, 1);
    ASSERT_EQ(near.size(), 2u);
    // Matches come in text order, not nearest first: the string one a shorter precedes the exact
    // one.
    EXPECT_EQ(near[0].edits, 1u);
    EXPECT_EQ(
        tree.CompleteNear(As(as, kDepth - 1) + std::string("b"), 1, 2).size(),
        2u);
    visits = 0;
    tree.ForEachMatching("a*a?", count);
    // The pattern needs at least three characters, which leaves out "a" and "aa".
    EXPECT_EQ(visits, kDepth - 2);
    EXPECT_TRUE(tree.ForEachMatching("a*b", count));
    tree = copy;

    // Removing a middle string merges two levels into one.
    EXPECT_EQ(tree.Remove(As(as, kDepth / 2)), 1);
    EXPECT_EQ(tree.Find(As(as, kDepth / 2), true), 0);
    EXPECT_EQ(tree.Find(as.c_str(), true), 1);
    EXPECT_EQ(CheckInvariants(tree), "");

    tree.Purge();
    EXPECT_EQ(tree.Size(), 0u);
    BuildDeepTree(tree, as); // and the destructor frees a deep tree
  });
}

TEST(DeepTree, SavedLoadedAndMappedOnASmallStack) {
  // Declared outside the lambda, so the folder outlives the mapping of the file in it.
  const TempDir dir;
  const std::string path = (dir.Path() / "deep.tree").string();
  RunOnSmallStack([&path] {
    const std::string as(kDepth, 'a');
    CStringTree tree;
    BuildDeepTree(tree, as);
    tree.Save(path.c_str());
    const CStringTree loaded = CStringTree::Load(path.c_str());
    EXPECT_EQ(loaded.Size(), kDepth);
    EXPECT_EQ(CheckInvariants(loaded), "");
    const CStringTreeSnapshot mapped = CStringTreeSnapshot::Open(path.c_str());
    mapped.Verify();
    EXPECT_EQ(mapped.Find(as), 1);
    EXPECT_EQ(mapped.Find(std::string(kDepth, 'A'), false), 1);
    EXPECT_EQ(mapped.LongestPrefixOf(as + "b").length, kDepth);
    size_t visits = 0;
    mapped.ForEachWithPrefix(As(as, kDepth / 2),
                             [&](const char *, size_t, int32_t) {
                               ++visits;
                               return true;
                             });
    EXPECT_EQ(visits, kDepth / 2 + 1);
    EXPECT_EQ(std::distance(mapped.begin(), mapped.end()),
              static_cast<std::ptrdiff_t>(kDepth));
    EXPECT_EQ(std::prev(mapped.end()).Text().size(), kDepth);
    EXPECT_EQ(mapped.TopByCount("", 3)[2].text, "aaa");
    EXPECT_EQ(mapped.Near(as, 1).size(), 2u);
    // With no edits allowed, only the deepest string starts with the whole text.
    EXPECT_EQ(mapped.CompleteNear(as, 0, 2).size(), 1u);
    visits = 0;
    mapped.ForEachMatching("*a", [&](const char *, size_t, int32_t) {
      ++visits;
      return true;
    });
    EXPECT_EQ(visits, kDepth);
  });
}

} // namespace
