// Saving on several threads writes the very bytes of a save on one, for
// trees whose branches spread over the threads (the parts), trees whose do
// not, and a label pool whose table fills, where the order in which labels
// are counted decides what it holds.
#include "FileTestSupport.h"
#include "support/TreeAccess.h"
#include "tree/core/TreeView.h"
#include "tree/file/FileWriter.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using stringtree::detail::TreeAccess;

std::string SavedOn(const CStringTree &tree, unsigned threads) {
  std::ostringstream out;
  tree.Save(out, stringtree::SaveOptions{threads});
  return out.str();
}

// The file of the tree's view written with a label table sized for
// `strings` strings.
std::string WrittenOn(const CStringTree &tree, size_t strings,
                      unsigned threads) {
  stringtree::detail::MemorySpace space;
  WriteTreeFile(TreeAccess::Core(tree).View(), strings, space,
                stringtree::detail::FileVersion::kVersion3, threads);
  const auto &bytes = space.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

// Strings of a few letters at first and random ones after, with repeated
// tails for the label pool, counts and values.
CStringTree Spread(size_t n, bool sorted, unsigned seed) {
  std::mt19937 random(seed);
  const std::vector<std::string> tails = {"tion", "ness", "ingly", "ments",
                                          "ability"};
  CStringTree tree(sorted);
  for (size_t i = 0; i < n; ++i) {
    std::string s;
    const size_t length = 1 + random() % 10;
    for (size_t k = 0; k < length; ++k) {
      s += static_cast<char>(k < 2 ? 'a' + random() % 20 : 1 + random() % 255);
    }
    if (random() % 3 == 0) {
      s += tails[random() % tails.size()];
    }
    tree.Add(s);
    if (i % 7 == 0) {
      tree.SetValue(s, static_cast<uint32_t>(i));
    }
  }
  return tree;
}

struct ShapeCase {
  const char *name;
  CStringTree (*make)();
};

const ShapeCase kShapes[] = {
    {"spread, sorted", [] { return Spread(60000, true, 1); }},
    {"spread, unsorted", [] { return Spread(60000, false, 2); }},
    {"spread, every count 1",
     [] {
       CStringTree tree;
       for (int i = 0; i < 30000; ++i) {
         tree.Add("k" + std::to_string(i * 7919 % 100003));
       }
       return tree;
     }},
    {"one long chain, no level to share out",
     [] {
       CStringTree tree;
       std::string s;
       for (int i = 0; i < 3000; ++i) {
         s += static_cast<char>('a' + i % 26);
         tree.Add(s);
       }
       return tree;
     }},
    {"a few strings",
     [] {
       CStringTree tree;
       for (const char *s : {"", "a", "ab", "b", "tea", "ten"}) {
         tree.Add(s);
       }
       return tree;
     }},
    {"empty", [] { return CStringTree(); }},
};

TEST(ParallelSave, WritesTheBytesOfOneThread) {
  for (const ShapeCase &shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const CStringTree tree = shape.make();
    const std::string one = SavedOn(tree, 1);
    EXPECT_EQ(one, SavedBytes(tree));
    for (const unsigned threads : {2u, 3u, 8u, 64u}) {
      EXPECT_EQ(SavedOn(tree, threads), one) << threads << " threads";
    }
  }
}

TEST(ParallelSave, AFullLabelTableHoldsWhatOneThreadsCountingLeaves) {
  // A table of the fewest slots for many more tails: which tails find a
  // slot depends on the order they are counted in.
  const CStringTree tree = Spread(60000, true, 3);
  const std::string one = WrittenOn(tree, 1, 1);
  for (const unsigned threads : {2u, 5u, 8u}) {
    EXPECT_EQ(WrittenOn(tree, 1, threads), one) << threads << " threads";
  }
  EXPECT_NE(one, SavedBytes(tree)); // the small table pooled other tails
}

} // namespace
