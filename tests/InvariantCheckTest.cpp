// The invariant checker finds each fault of shape: a tree is given a node
// it should not have, checked, and put back as it was.
#include "TreeTestSupport.h"
#include "support/StringTreeCheck.h"
#include "support/TreeAccess.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// "k" followed by n distinct digits and letters, which "z" is not among.
Strings Fanout(size_t n) {
  const std::string bytes = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  Strings texts;
  for (size_t i = 0; i < n && i < bytes.size(); ++i) {
    texts.push_back(std::string("k") + bytes[i] + "tail");
  }
  return texts;
}

Strings With(Strings texts, const Strings &more) {
  texts.insert(texts.end(), more.begin(), more.end());
  return texts;
}

struct FaultCase {
  const char *name;
  bool sorting;
  Strings adds;
  Strings parent; // the node that takes one child too many
  Strings lender; // whose label the new child borrows; none: an end marker
  const char *message;
};

void PrintTo(const FaultCase &c, std::ostream *out) {
  *out << c.name << ": add " << testing::PrintToString(c.adds)
       << ", a child under " << testing::PrintToString(c.parent)
       << " labelled as " << testing::PrintToString(c.lender);
}

// The checker reports the first fault it meets, the node walk's before the
// count of strings.
const FaultCase kFaultCases[] = {
    // A leaf that takes one child should have been merged with it.
    {"one_labelled_child",
     true,
     {"a", "b"},
     {"a"},
     {"b"},
     "labelled node with one labelled child and no end marker"},
    // A leaf that takes an end marker alone should have stayed a leaf.
    {"only_an_end_marker",
     true,
     {"a", "b"},
     {"a"},
     {},
     "labelled node with only an end marker below it"},
    // "a" -> [b, c] takes an end marker: three terminals for two strings.
    {"one_terminal_too_many",
     true,
     {"ab", "ac"},
     {"a"},
     {},
     "Size() disagrees with the strings stored"},
    // A list at the threshold, without an index, takes one child more.
    {"long_list_without_an_index",
     false,
     With(Fanout(TreeAccess::kIndexThreshold), {"z"}),
     {"k"},
     {"z"},
     "long list without a child index"},
    // A leaf borrows the label of "k", which holds k's index.
    {"leaf_with_an_index",
     false,
     With(Fanout(TreeAccess::kIndexThreshold + 1), {"ab", "ac"}),
     {"a"},
     {"k"},
     "leaf with a child index"},
};

class Faults : public testing::TestWithParam<FaultCase> {};

TEST_P(Faults, CheckerNamesTheFault) {
  const FaultCase &c = GetParam();
  CStringTree tree(c.sorting);
  AddAll(tree, c.adds);
  ASSERT_EQ(CheckInvariants(tree), "");
  const CStringTreeNode *parent = NodeAt(tree, c.parent);
  ASSERT_NE(parent, nullptr);
  CStringTreeLabel label{0};
  if (!c.lender.empty()) {
    const CStringTreeNode *lender = NodeAt(tree, c.lender);
    ASSERT_NE(lender, nullptr);
    label = lender->label;
  }
  TreeAccess::LinkAtFront(tree, parent, label);
  const std::string message = CheckInvariants(tree);
  TreeAccess::UnlinkFront(tree, parent);
  EXPECT_EQ(message, c.message);
  EXPECT_EQ(CheckInvariants(tree), ""); // as it was
}

INSTANTIATE_TEST_SUITE_P(Shapes, Faults, testing::ValuesIn(kFaultCases),
                         [](const auto &info) {
                           return std::string(info.param.name);
                         });

// A branch's bound below a child's count would hide that child from the
// ranked searches.
TEST(BoundFault, CheckerNamesABoundBelowAChild) {
  CStringTree tree;
  AddAll(tree, {"ab", "ab", "ac"});
  auto *a = const_cast<CStringTreeNode *>(NodeAt(tree, {"a"}));
  ASSERT_NE(a, nullptr);
  const int32_t bound = a->count;
  a->count = 1; // "ab" counts 2
  EXPECT_EQ(CheckInvariants(tree), "a bound below a child's count or value");
  a->count = bound;
  EXPECT_EQ(CheckInvariants(tree), "");
}

} // namespace
