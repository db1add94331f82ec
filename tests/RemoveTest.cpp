// Remove: results, the compressed shape it restores, and the pool and count
// figures it keeps up to date.
#include "TreeTestSupport.h"
#include "support/StringTreeCheck.h"
#include "support/TreeAccess.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Strings = std::vector<std::string>;

// One removal: the strings added first, the string removed, and the expected result, which is the
// number of copies the tree held, or 0 if it was not stored.
struct RemoveCase {
  const char *name;
  Strings adds;
  std::string removed;
  int32_t count; // what Remove returns
};

void PrintTo(const RemoveCase &c, std::ostream *out) {
  *out << c.name << ": remove " << testing::PrintToString(c.removed) << " from "
       << testing::PrintToString(c.adds) << ", count " << c.count;
}

// Each case aims at one change of shape. With "ab" added twice and "abc" once, removing "ab"
// returns 2 and leaves its node with the single child "c", so the two merge into "abc". With "x"
// and "y", removing "x" also leaves one child, but its parent is the root, which never merges.
// "insane" and "instance" part after "ins", so neither "ins" nor "in" is a stored string and both
// return 0.
const RemoveCase kRemoveCases[] = {
    {"last_end_marker_of_a_node_with_two_more", {"ab", "abc", "abd"}, "ab", 1},
    {"end_marker_leaving_one_child_merges", {"ab", "ab", "abc"}, "ab", 2},
    {"merge_keeps_the_childs_children", {"ab", "abcd", "abce"}, "ab", 1},
    {"leaf_leaving_one_sibling_merges", {"abc", "abd", "abd"}, "abd", 2},
    {"leaf_leaving_only_the_end_marker", {"ab", "ab", "ab", "abc"}, "abc", 1},
    {"under_the_root_no_merge_with_the_root", {"x", "y"}, "x", 1},
    {"under_the_root_leaves_a_merged_leaf", {"ab", "ac"}, "ab", 1},
    {"the_empty_string", {"", "", "a"}, "", 2},
    {"the_only_string", {"solo"}, "solo", 1},
    {"deep_leaf", {"in", "int", "into", "i)", "at", "a", "and"}, "into", 1},
    {"split_head_with_end_marker",
     {"in", "int", "into", "i)", "at", "a", "and"},
     "a",
     1},
    {"only_a_prefix_inside_a_label", {"insane", "instance"}, "ins", 0},
    {"only_a_prefix_at_a_node", {"insane", "instance"}, "in", 0},
    {"longer_than_a_leaf", {"insane"}, "insanely", 0},
    {"missing", {"a", "b"}, "c", 0},
    {"missing_empty_string", {"a"}, "", 0},
};

class Removal : public testing::TestWithParam<std::tuple<RemoveCase, bool>> {};

// Removes one string and compares the tree with a second one that never held it. Each case runs
// with sorting on and off.
TEST_P(Removal, LeavesTheTreeOfTheOtherStrings) {
  const auto &[c, sorting] = GetParam();
  CStringTree tree(sorting);
  AddAll(tree, c.adds);
  const size_t sizeBefore = tree.Size();
  EXPECT_EQ(tree.Remove(c.removed.c_str()), c.count);
  // Size counts distinct strings, so it falls by one even when several copies go.
  EXPECT_EQ(tree.Size(), sizeBefore - (c.count != 0 ? 1 : 0));
  EXPECT_EQ(CheckInvariants(tree), "");

  CStringTree without(sorting);
  for (const std::string &text : c.adds) {
    if (text != c.removed) {
      without.Add(text.c_str());
    }
  }
  // This includes the removed string, which must be as absent here as in the tree that never had
  // it.
  for (const std::string &text : c.adds) {
    EXPECT_EQ(tree.Find(text.c_str(), true), without.Find(text.c_str(), true))
        << '"' << text << '"';
  }
  // A sorted tree's shape depends only on which strings it holds, so both outputs must match
  // exactly. Without sorting, the order of siblings depends on the history of changes, so only the
  // set of strings and the number of lines in the view are compared.
  if (sorting) {
    EXPECT_EQ(TreeViewLines(tree), TreeViewLines(without));
    EXPECT_EQ(RawDump(tree), RawDump(without));
  } else {
    Strings lines = SplitLines(RawDump(tree));
    Strings expected = SplitLines(RawDump(without));
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(TreeViewLines(tree).size(), TreeViewLines(without).size());
  }
  // Adding the string back behaves as on the other tree.
  EXPECT_EQ(tree.Add(c.removed.c_str()), without.Add(c.removed.c_str()));
  // The count starts again at 1, so nothing of the removed copies was left behind.
  EXPECT_EQ(tree.Find(c.removed.c_str(), true), 1);
  EXPECT_EQ(CheckInvariants(tree), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Removal,
                         testing::Combine(testing::ValuesIn(kRemoveCases),
                                          testing::Bool()),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_sorted"
                                                           : "_unsorted");
                         });

// Before the removal, "ab" has an end marker and the child "c" with count 3. Afterwards a single
// leaf "abc" must carry that count and the user value set here. The merged node is looked up
// afresh, because the old pointer must not be relied on after Remove.
TEST(Remove, MergedNodeTakesTheChildsCountAndValue) {
  CStringTree tree(true);
  AddAll(tree, {"ab", "abc", "abc", "abc"});
  const CStringTreeNode *child = NodeAt(tree, {"ab", "c"});
  ASSERT_NE(child, nullptr);
  const_cast<CStringTreeNode *>(child)->userValue = 5;
  tree.Remove("ab");
  const CStringTreeNode *merged = NodeAt(tree, {"abc"});
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->count, 3);
  EXPECT_EQ(merged->userValue, 5u);
  EXPECT_EQ(merged->child, nullptr);
}

TEST(Remove, NullTextAndRepeatedRemoval) {
  CStringTree tree(true);
  tree.Add("a");
  EXPECT_EQ(tree.Remove(nullptr), 0);
  EXPECT_EQ(tree.Remove("a"), 1);
  EXPECT_EQ(tree.Remove("a"), 0);
  EXPECT_EQ(tree.Size(), 0u);
}

// Removing string after string must return every node to the free list while the blocks stay
// allocated. In-use and free nodes together fill the blocks both before and after. The root is not
// among the pool's nodes, so nodesInUse reaches 0 although the root still exists.
TEST(Remove, ReleasedNodesGoBackToThePool) {
  CStringTree tree(true);
  const Strings words = {"in",       "int", "into",          "insane",
                         "instance", "",    "international", "a"};
  AddAll(tree, words);
  const CStringTree::MemoryUse full = tree.Memory();
  ASSERT_GT(full.labelBytes, 0u) << "the store should hold a long label";
  EXPECT_EQ(full.nodesInUse + full.nodesFree,
            full.blocks * TreeAccess::kBlockNodes);
  for (const std::string &word : words) {
    EXPECT_EQ(tree.Remove(word.c_str()), 1) << word;
    // Checked after each removal, so that a failure names the word that broke the tree.
    ASSERT_EQ(CheckInvariants(tree), "") << word;
  }
  const CStringTree::MemoryUse empty = tree.Memory();
  EXPECT_EQ(empty.nodesInUse, 0u);
  EXPECT_EQ(empty.labelBytes, full.labelBytes); // kept for reuse until Purge
  EXPECT_EQ(empty.nodesFree, TreeAccess::kBlockNodes * empty.blocks);
  EXPECT_EQ(TreeAccess::Root(tree)->child, nullptr);
  EXPECT_EQ(tree.Size(), 0u);
}

// "a" and "" count once each despite being added twice, which gives 4 with "ab" and "b". Adding
// null or removing the unknown "zz" changes nothing.
TEST(Size, CountsDistinctStrings) {
  CStringTree tree(false);
  EXPECT_EQ(tree.Size(), 0u);
  AddAll(tree, {"a", "a", "", "", "ab", "b"});
  EXPECT_EQ(tree.Size(), 4u);
  tree.Add(nullptr);
  EXPECT_EQ(tree.Size(), 4u);
  tree.Remove("zz");
  tree.Remove("ab");
  EXPECT_EQ(tree.Size(), 3u);
  tree.Purge();
  EXPECT_EQ(tree.Size(), 0u);
}

TEST(Memory, FiguresOfASmallTree) {
  CStringTree tree(true);
  EXPECT_EQ(tree.Memory().blocks, 0u);
  // With no blocks yet, the root node is the whole footprint.
  EXPECT_EQ(tree.Memory().totalBytes, sizeof(CStringTreeNode));
  // interior -> [<NULL>, s]: one label too long for a label word
  AddAll(tree, {"interior", "interiors"});
  const CStringTree::MemoryUse use = tree.Memory();
  EXPECT_EQ(use.blocks, 1u);
  // The nodes are "interior", its end marker and "s"; the root is not counted.
  EXPECT_EQ(use.nodesInUse, 3u);
  EXPECT_EQ(use.nodesFree, TreeAccess::kBlockNodes - 3u);
  EXPECT_EQ(use.labelBytes, 4u * 1024); // the label store's first chunk
  EXPECT_EQ(use.indexBytes, 0u);
  EXPECT_EQ(use.totalBytes,
            TreeAccess::kBlockBytes + sizeof(CStringTreeNode) + use.labelBytes);
  tree.Purge();
  EXPECT_EQ(tree.Memory().labelBytes, 0u);
  // Purge gives back the node blocks as well as the labels, which leaves the root alone.
  EXPECT_EQ(tree.Memory().totalBytes, sizeof(CStringTreeNode));
}

} // namespace
