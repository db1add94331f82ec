// Prefix walks: which strings, in which order, with which counts, and early
// stops.
#include "TreeTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// Renders each visited string as "text:count", so one comparison checks text, order and count
// together. The text is cut by the length the walk passes, not by a terminator, and the visitor
// returns true each time so that the walk runs to its end.
Strings Collect(const CStringTree &tree, const char *prefix,
                bool caseSensitive = true) {
  Strings found;
  tree.ForEachWithPrefix(
      prefix,
      [&found](const char *text, size_t length, int32_t count) {
        found.push_back(std::string(text, length) + ":" +
                        std::to_string(count));
        return true;
      },
      caseSensitive);
  return found;
}

// Only "in" occurs twice, so it alone has count 2; "I", "IN" and "Inn" are separate strings.
const Strings kWords = {"into",      "in", "insane", "in",  "instance",
                        "int",       "I",  "a",      "",    "and",
                        "\xE9t\xE9", "to", "IN",     "Inn", "inn"};

TEST(Prefix, SortedWalkIsInSignedByteOrder) {
  CStringTree tree(true);
  AddAll(tree, kWords);
  EXPECT_EQ(Collect(tree, "in"), (Strings{"in:2", "inn:1", "insane:1",
                                          "instance:1", "int:1", "into:1"}));
  EXPECT_EQ(Collect(tree, "ins"), (Strings{"insane:1", "instance:1"}));
  EXPECT_EQ(Collect(tree, "into"), (Strings{"into:1"}));
  EXPECT_EQ(Collect(tree, "intox"), Strings{});
  EXPECT_EQ(Collect(tree, "x"), Strings{});
  EXPECT_EQ(Collect(tree, "a"), (Strings{"a:1", "and:1"}));
}

// The raw dump supplies the expected order, so one test serves both sorting modes; a null prefix
// must act like the empty one.
TEST(Prefix, EmptyPrefixVisitsAllInRawDumpOrder) {
  for (const bool sorting : {true, false}) {
    CStringTree tree(sorting);
    AddAll(tree, kWords);
    Strings expected;
    for (const std::string &line : SplitLines(RawDump(tree))) {
      expected.push_back(line + ":" +
                         std::to_string(tree.Find(line.c_str(), true)));
    }
    EXPECT_EQ(Collect(tree, ""), expected) << sorting;
    EXPECT_EQ(Collect(tree, nullptr), expected) << sorting;
  }
  CStringTree empty(true);
  EXPECT_EQ(Collect(empty, ""), Strings{});
}

// With sorting off, the string added last comes out first here.
TEST(Prefix, UnsortedWalkFollowsTheChildLists) {
  CStringTree tree(false);
  AddAll(tree, {"in", "int", "into"});
  EXPECT_EQ(Collect(tree, "in"), (Strings{"into:1", "int:1", "in:1"}));
}

// 'I' (0x49) sorts before 'i' (0x69), so the upper-case paths come first. "\xC9" finds nothing
// although "\xE9t\xE9" is stored: folding does not pair those two bytes.
TEST(Prefix, CaseInsensitivePrefixTakesEveryMatchingPath) {
  CStringTree tree(true);
  AddAll(tree, kWords);
  EXPECT_EQ(Collect(tree, "iN", false),
            (Strings{"IN:1", "Inn:1", "in:2", "inn:1", "insane:1", "instance:1",
                     "int:1", "into:1"}));
  EXPECT_EQ(Collect(tree, "INN", false), (Strings{"Inn:1", "inn:1"}));
  EXPECT_EQ(Collect(tree, "\xC9", false), Strings{});
  EXPECT_EQ(Collect(tree, "iN", true), Strings{});
}

TEST(Prefix, VisitorCanStopEarly) {
  CStringTree tree(true);
  AddAll(tree, kWords);
  Strings seen;
  const bool finished =
      tree.ForEachWithPrefix("in", [&seen](const char *text, size_t, int32_t) {
        seen.emplace_back(text);
        // Turns false at the second string, which is already recorded by then, so exactly two are
        // seen.
        return seen.size() < 2;
      });
  EXPECT_FALSE(finished);
  EXPECT_EQ(seen, (Strings{"in", "inn"}));
  EXPECT_TRUE(tree.ForEachWithPrefix(
      "to", [](const char *, size_t, int32_t) { return true; }));
}

} // namespace
