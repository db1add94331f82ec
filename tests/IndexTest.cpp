// Child indexes: lists that grow past the threshold get one, and every change
// of shape keeps it in step (checked by the invariant checker), in both
// modes, while results and list order stay those of the plain lists.
#include "TreeTestSupport.h"
#include "support/StringTreeCheck.h"
#include "support/TreeAccess.h"
#include "tree/core/ChildIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using Strings = std::vector<std::string>;

// "k" followed by each of n distinct bytes, high ones included.
Strings Fanout(size_t n, const std::string &head = "k") {
  const std::string bytes = "\x80\xE9\xFF"
                            "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                            "abcdefghijklmnopqrstuvwxyz";
  Strings texts;
  for (size_t i = 0; i < n && i < bytes.size(); ++i) {
    texts.push_back(head + bytes[i] + "tail");
  }
  return texts;
}

class Indexes : public testing::TestWithParam<bool> {
protected:
  CStringTree tree{GetParam()};
  std::map<std::string, int> model;

  void Add(const std::string &text) {
    EXPECT_EQ(tree.Add(text.c_str()), model[text]++ == 0) << text;
  }
  void Remove(const std::string &text) {
    const auto it = model.find(text);
    EXPECT_EQ(tree.Remove(text.c_str()), it != model.end() ? it->second : 0)
        << text;
    if (it != model.end()) {
      model.erase(it);
    }
  }
  // Counts, both searches, the sorted dump, and the invariants.
  void ExpectAgrees() {
    ASSERT_EQ(CheckInvariants(tree), "");
    Strings stored;
    for (const auto &[text, count] : model) {
      EXPECT_EQ(tree.Find(text.c_str(), true), count) << text;
      EXPECT_GE(tree.Find(text.c_str(), false), 1) << text;
      stored.push_back(text);
    }
    Strings dumped = SplitLines(RawDump(tree));
    if (!GetParam()) {
      std::sort(dumped.begin(), dumped.end());
    } else {
      std::sort(stored.begin(), stored.end(), SignedLess());
    }
    EXPECT_EQ(dumped, stored);
  }
  // False also for a missing node, which NodeAt has failed the test for.
  bool Indexed(const std::vector<std::string> &path) const {
    const CStringTreeNode *node = NodeAt(tree, path);
    return node != nullptr && TreeAccess::IndexOf(node) != nullptr;
  }
};

TEST_P(Indexes, LongListGetsOneAndGrowsIt) {
  const Strings texts = Fanout(40);
  for (size_t i = 0; i < texts.size(); ++i) {
    Add(texts[i]);
    Add("k"); // an end marker beside them
    // Eight labelled children are walked; the ninth brings the index.
    EXPECT_EQ(Indexed({"k"}), i + 1 > TreeAccess::kIndexThreshold) << i;
  }
  const CStringTreeNode *k = NodeAt(tree, {"k"});
  ASSERT_NE(k, nullptr);
  ASSERT_NE(TreeAccess::IndexOf(k), nullptr);
  EXPECT_EQ(TreeAccess::IndexOf(k)->size, 40u);
  ExpectAgrees();
  // Sorted, the end marker comes first; unsorted, the newest child, the end
  // marker staying where it was made.
  const Strings labels = ChildLabels(k);
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels[0], GetParam() ? "<NULL>" : "atail");
}

TEST_P(Indexes, SplitCarriesTheIndexToTheTail) {
  for (const std::string &text : Fanout(20, "key")) {
    Add(text);
  }
  ASSERT_TRUE(Indexed({"key"}));
  Add("kex"); // "key" splits into "ke" -> ["y" -> 20 children, "x"]
  EXPECT_FALSE(Indexed({"ke"}));
  EXPECT_TRUE(Indexed({"ke", "y"}));
  Add("ke"); // and an end marker beside them
  ExpectAgrees();
}

TEST_P(Indexes, RemovalKeepsItInStepAndMergesTakeIt) {
  for (const std::string &text : Fanout(20, "mid")) {
    Add(text);
  }
  Add("m");
  Add("mx"); // "m" -> [<NULL>, "id" -> 20, "x"]
  Remove("mx");
  Remove("m"); // "m" merges with "id": the merged node takes the index
  EXPECT_TRUE(Indexed({"mid"}));
  ExpectAgrees();
  const Strings texts = Fanout(20, "mid");
  for (size_t i = 0; i + 1 < texts.size(); ++i) {
    // However short the list, the index stays while it has two children.
    EXPECT_TRUE(Indexed({"mid"})) << i;
    Remove(texts[i]);
    ExpectAgrees();
  }
  // One child left: the node merges with it, and its index goes.
  EXPECT_EQ(ChildLabels(TreeAccess::Root(tree)), (Strings{texts.back()}));
  ExpectAgrees();
}

TEST_P(Indexes, CollapseToALeafDropsIt) {
  for (const std::string &text : Fanout(12)) {
    Add(text);
  }
  Add("k");
  for (const std::string &text : Fanout(12)) {
    Remove(text);
  }
  const CStringTreeNode *k = NodeAt(tree, {"k"});
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->child, nullptr); // a leaf again
  EXPECT_FALSE(Indexed({"k"}));
  ExpectAgrees();
  Add("kx");
  ExpectAgrees();
}

TEST_P(Indexes, CaselessSearchThroughIndexedLists) {
  for (const std::string &text : Fanout(62, "c")) {
    Add(text);
  }
  Add("cAb");
  Add("cab");
  EXPECT_EQ(tree.Find("CAB", false), 1);
  EXPECT_EQ(tree.Find("cATAIL", false), 1);
  EXPECT_EQ(tree.Find("C\xE9TAIL", false), 1);
  EXPECT_EQ(tree.Find("CQ", false), 0);
  size_t visits = 0;
  tree.ForEachWithPrefix(
      "CA",
      [&visits](const char *, size_t, int32_t) {
        ++visits;
        return true;
      },
      false);
  EXPECT_EQ(visits, 4u); // cAb, cAtail, cab, catail
  ExpectAgrees();
}

INSTANTIATE_TEST_SUITE_P(BothModes, Indexes, testing::Bool(),
                         [](const auto &info) {
                           return std::string(info.param ? "Sorted"
                                                         : "Unsorted");
                         });

TEST(Indexes, SortingOnKeepsThemAndSortsTheLists) {
  CStringTree tree(false);
  AddAll(tree, Fanout(30));
  tree.SetSorting(true);
  EXPECT_EQ(CheckInvariants(tree), "");
  const Strings labels = ChildLabels(NodeAt(tree, {"k"}));
  EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end(), SignedLess()));
  EXPECT_TRUE(tree.Add("k!tail")); // placed by the index
  EXPECT_EQ(CheckInvariants(tree), "");
  EXPECT_EQ(tree.Find("k!tail", true), 1);
}

} // namespace
