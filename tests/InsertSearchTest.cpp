// Add and Find: results and counts, node shapes and child order in both
// sorting modes, case-insensitive backtracking, and switching sorting on.
#include "TreeTestSupport.h"
#include "support/StringTreeCheck.h"
#include "support/TreeAccess.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

using Strings = std::vector<std::string>;
using Internals = TreeAccess;

// results[i] is what Add returns for adds[i], so both lists need the same length. counts is
// checked after the last add, and a count of 0 stands for a string that must not be found.
struct CountCase {
  const char *name;
  Strings adds;
  std::vector<bool> results;
  std::vector<std::pair<std::string, int>> counts;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CountCase. Failures then show the case's name and strings.
void PrintTo(const CountCase &c, std::ostream *out) {
  *out << c.name << ": add " << testing::PrintToString(c.adds);
}

// Every repeat is counted: an extended leaf hands its count to the new end
// marker, and the empty string counts its repeats like any other string.
const CountCase kCountCases[] = {
    {"repeat", {"in", "in"}, {true, false}, {{"in", 2}}},
    {"extension", {"in", "insane"}, {true, true}, {{"in", 1}, {"insane", 1}}},
    {"repeat_then_extension",
     {"in", "in", "insane"},
     {true, false, true},
     {{"in", 2}, {"insane", 1}}},
    {"prefix_after",
     {"insane", "in"},
     {true, true},
     {{"in", 1}, {"insane", 1}}},
    {"prefix_after_then_repeat",
     {"insane", "in", "in"},
     {true, true, false},
     {{"in", 2}, {"insane", 1}}},
    {"repeat_then_sibling",
     {"insane", "insane", "instance"},
     {true, false, true},
     {{"insane", 2}, {"instance", 1}, {"in", 0}}},
    {"empty_twice", {"", ""}, {true, false}, {{"", 2}}},
    {"empty_three_times",
     {"", "", ""},
     {true, false, false},
     {{"", 3}, {"a", 0}}},
    {"repeats_extension_and_prefix",
     {"ab", "ab", "ab", "abc", "a"},
     {true, false, false, true, true},
     {{"ab", 3}, {"abc", 1}, {"a", 1}}},
};

// The bool is the sorting mode: each case must give the same results and counts in both.
class Counts : public testing::TestWithParam<std::tuple<CountCase, bool>> {};

TEST_P(Counts, AddResultsAndFindCounts) {
  const auto &[c, sorting] = GetParam();
  CStringTree tree(sorting);
  for (size_t i = 0; i < c.adds.size(); ++i) {
    EXPECT_EQ(tree.Add(c.adds[i].c_str()), c.results[i]) << "add " << i;
  }
  for (const auto &[text, count] : c.counts) {
    EXPECT_EQ(tree.Find(text.c_str(), true), count) << '"' << text << '"';
    // Ignoring case gives the same counts because no case holds two strings that differ only in
    // case.
    EXPECT_EQ(tree.Find(text.c_str(), false), count) << '"' << text << '"';
  }
  EXPECT_EQ(CheckInvariants(tree), "");
}

// Tally places each string as Add does and returns the count that Find
// gives right after it.
TEST_P(Counts, TallyAddsAsAddDoesAndReturnsTheNewCount) {
  const auto &[c, sorting] = GetParam();
  CStringTree added(sorting);
  CStringTree tallied(sorting);
  for (size_t i = 0; i < c.adds.size(); ++i) {
    added.Add(c.adds[i]);
    const int32_t count = tallied.Tally(c.adds[i]);
    EXPECT_EQ(count, added.Find(c.adds[i])) << "add " << i;
    // A new count of 1 means the string was not there before, which is exactly when Add returns
    // true.
    EXPECT_EQ(count == 1, c.results[i]) << "add " << i;
    EXPECT_EQ(tallied.Size(), added.Size()) << "add " << i;
  }
  EXPECT_EQ(TreeViewLines(tallied), TreeViewLines(added));
  EXPECT_EQ(CheckInvariants(tallied), "");
}

// Tally(text, n) leaves the tree as n Tallies do: the same shapes and
// counts, and bounds that the ranked lookups can trust.
TEST_P(Counts, TallyByManyCountsAsThatManyTalliesDo) {
  const auto &[c, sorting] = GetParam();
  CStringTree once(sorting);
  CStringTree weighted(sorting);
  for (size_t i = 0; i < c.adds.size(); ++i) {
    // The weights grow as 1, 4, 7 and so on, so a count given to the wrong string shows. For "in",
    // "in", "insane" the counts end as 1 + 4 = 5 and 7.
    const auto n = static_cast<int32_t>(1 + i * 3);
    for (int32_t k = 0; k < n; ++k) {
      once.Tally(c.adds[i]);
    }
    EXPECT_EQ(weighted.Tally(c.adds[i], n), once.Find(c.adds[i]))
        << "add " << i;
  }
  EXPECT_EQ(TreeViewLines(weighted), TreeViewLines(once));
  // Ranked lookups lean on the bounds kept in branches, so a weight that failed to raise a bound
  // on its path could change this answer while every single count was still right.
  EXPECT_EQ(weighted.TopByCount("", 3), once.TopByCount("", 3));
  EXPECT_EQ(CheckInvariants(weighted), "");
}

// Assign places each string as Add does, with the same results and shapes,
// but counts no repeat: every string counts 1 and holds its last value.
TEST_P(Counts, AssignPlacesAsAddDoesAndKeepsTheLastValue) {
  // For "in" twice the values are 100 and 101: the second Assign returns false, and the string
  // ends with count 1 and value 101. The views must agree even though the other tree counts "in"
  // as 2.
  const auto &[c, sorting] = GetParam();
  CStringTree added(sorting);
  CStringTree assigned(sorting);
  std::map<std::string, uint32_t> last;
  for (size_t i = 0; i < c.adds.size(); ++i) {
    added.Add(c.adds[i]);
    const uint32_t value = static_cast<uint32_t>(100 + i);
    EXPECT_EQ(assigned.Assign(c.adds[i], value), c.results[i]) << "add " << i;
    last[c.adds[i]] = value;
  }
  EXPECT_EQ(TreeViewLines(assigned), TreeViewLines(added));
  EXPECT_EQ(assigned.Size(), added.Size());
  for (const auto &[text, value] : last) {
    EXPECT_EQ(assigned.Find(text), 1) << '"' << text << '"';
    EXPECT_EQ(assigned.Value(text), value) << '"' << text << '"';
  }
  EXPECT_EQ(CheckInvariants(assigned), "");
}

// Combine runs each of the nine cases unsorted and sorted. The suffix keeps the two names apart,
// as GoogleTest refuses duplicates.
INSTANTIATE_TEST_SUITE_P(BothModes, Counts,
                         testing::Combine(testing::ValuesIn(kCountCases),
                                          testing::Bool()),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_sorted"
                                                           : "_unsorted");
                         });

// Eight different strings, with "in", "a" and the empty string repeated at the end, after later
// strings have split their nodes. The order matters to the unsorted test, where it decides the
// lists.
const Strings kWorkedExample = {"in",  "int", "into", "i)", "at", "a",
                                "and", "",    "in",   "a",  ""};

// Checks that a sum stops at INT32_MAX instead of overflowing: INT32_MAX - 1 plus 5 gives
// INT32_MAX, and adding more leaves it there.
TEST(Tally, AWeightStopsAtTheLargestCountAndANonPositiveOneChangesNothing) {
  CStringTree tree;
  EXPECT_EQ(tree.Tally("heavy", INT32_MAX - 1), INT32_MAX - 1);
  EXPECT_EQ(tree.Tally("heavy", 5), INT32_MAX);
  EXPECT_EQ(tree.Tally("heavy", INT32_MAX), INT32_MAX);
  // A weighted string under light ones leads the ranked answers.
  for (const char *light : {"hea", "heat", "heap"}) {
    // "hea" splits the node of "heavy", so the large count has to move to the tail "vy" and still
    // be the bound of the branch above it.
    tree.Add(light);
  }
  EXPECT_EQ(tree.Tally("hearth", 1000), 1000);
  const auto top = tree.TopByCount("hea", 2);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].text, "heavy");
  EXPECT_EQ(top[1].text, "hearth");
  // Tried on a string not stored and on one that is: the checks after the loop show that the first
  // was not created and the second still counts 1.
  for (const int32_t n : {0, -1, INT32_MIN}) {
    EXPECT_THROW(tree.Tally("new", n), std::invalid_argument) << n;
    EXPECT_THROW(tree.Tally("heat", n), std::invalid_argument) << n;
  }
  EXPECT_EQ(tree.Find("new"), 0);
  EXPECT_EQ(tree.Find("heat"), 1);
  // The explicit length keeps the NUL inside the text; without it the view would end after "a".
  EXPECT_THROW(tree.Tally(std::string_view("a\0b", 3), 2),
               std::invalid_argument);
  // "heavy", "hea", "heat", "heap" and "hearth": Size counts different strings, not their repeats.
  EXPECT_EQ(tree.Size(), 5u);
  EXPECT_EQ(CheckInvariants(tree), "");
}

TEST(WorkedExample, SortedShapesAndCounts) {
  CStringTree tree(true);
  // The last three adds repeat "in", "a" and the empty string, so they return false.
  const std::vector<bool> expected = {true, true, true,  true,  true, true,
                                      true, true, false, false, false};
  for (size_t i = 0; i < kWorkedExample.size(); ++i) {
    EXPECT_EQ(tree.Add(kWorkedExample[i].c_str()), expected[i]) << i;
  }
  const CStringTreeNode *root = Internals::Root(tree);
  EXPECT_EQ(ChildLabels(root), (Strings{"<NULL>", "a", "i"}));
  EXPECT_EQ(ChildLabels(NodeAt(tree, {"a"})), (Strings{"<NULL>", "nd", "t"}));
  EXPECT_EQ(ChildLabels(NodeAt(tree, {"i"})), (Strings{")", "n"}));
  EXPECT_EQ(ChildLabels(NodeAt(tree, {"i", "n"})), (Strings{"<NULL>", "t"}));
  EXPECT_EQ(ChildLabels(NodeAt(tree, {"i", "n", "t"})),
            (Strings{"<NULL>", "o"}));
  // These strings are prefixes of others, or empty, so their counts stand on end markers. Each was
  // added twice, the second time after its marker was made.
  for (const Strings &marker : {Strings{"i", "n", "<NULL>"},
                                Strings{"a", "<NULL>"}, Strings{"<NULL>"}}) {
    const CStringTreeNode *node = NodeAt(tree, marker);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->count, 2) << testing::PrintToString(marker);
  }

  // The zeros cover different misses: "i" ends at a branch without an end marker, "an" ends inside
  // the label "nd", "IN" differs in case, and "inton" runs on past a leaf.
  const std::pair<const char *, int> exact[] = {
      {"in", 2},  {"int", 1}, {"into", 1}, {"i)", 1}, {"at", 1}, {"a", 2},
      {"and", 1}, {"", 2},    {"i", 0},    {"an", 0}, {"IN", 0}, {"inton", 0}};
  for (const auto &[text, count] : exact) {
    EXPECT_EQ(tree.Find(text, true), count) << text;
  }
  EXPECT_EQ(tree.Find("IN", false), 2);
  EXPECT_EQ(tree.Find("AND", false), 1);
  EXPECT_EQ(tree.Find("INTO", false), 1);
  EXPECT_EQ(CheckInvariants(tree), "");
}

TEST(WorkedExample, UnsortedListsStandNewestFirst) {
  // New children go to the front. "int" puts "t" before the end marker of "in"; "at", "a" and
  // "and" make "t", then the end marker before it, then "nd" before both. The repeats at the end
  // move nothing.
  CStringTree tree(false);
  AddAll(tree, kWorkedExample);
  EXPECT_EQ(ChildLabels(Internals::Root(tree)), (Strings{"<NULL>", "a", "i"}));
  EXPECT_EQ(ChildLabels(NodeAt(tree, {"a"})), (Strings{"nd", "<NULL>", "t"}));
  EXPECT_EQ(ChildLabels(NodeAt(tree, {"i"})), (Strings{")", "n"}));
  EXPECT_EQ(ChildLabels(NodeAt(tree, {"i", "n"})), (Strings{"t", "<NULL>"}));
  EXPECT_EQ(ChildLabels(NodeAt(tree, {"i", "n", "t"})),
            (Strings{"o", "<NULL>"}));
  EXPECT_EQ(tree.Find("in", true), 2);
  EXPECT_EQ(tree.Find("a", true), 2);
  EXPECT_EQ(tree.Find("an", true), 0);
  EXPECT_EQ(CheckInvariants(tree), "");
}

TEST(WorkedExample, SplitMovesCountValueAndChildrenToTheTail) {
  CStringTree tree(true);
  AddAll(tree, {"insane", "insane"});
  const CStringTreeNode *whole = NodeAt(tree, {"insane"});
  ASSERT_NE(whole, nullptr);
  // Written straight into the leaf, so the split that follows is the only thing that can carry 42
  // to the tail.
  const_cast<CStringTreeNode *>(whole)->userValue = 42;
  tree.Add("in");
  const CStringTreeNode *head = NodeAt(tree, {"in"});
  ASSERT_NE(head, nullptr);
  // A branch's count and value are its bounds: the largest below it.
  EXPECT_EQ(head->count, 2);
  EXPECT_EQ(head->userValue, 42u);
  EXPECT_EQ(ChildLabels(head), (Strings{"<NULL>", "sane"}));
  const CStringTreeNode *tail = NodeAt(tree, {"in", "sane"});
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail->count, 2);
  EXPECT_EQ(tail->userValue, 42u);
}

// As a signed byte 0xE9 is -23 and sorts before '0' at 48; compared unsigned it would be 233 and
// come last. The unsorted tree shows the same strings newest first.
TEST(Order, FirstBytesCompareAsSignedValues) {
  const Strings texts = {"b", "\xE9", "a", "Z", "0"};
  CStringTree sorted(true);
  AddAll(sorted, texts);
  EXPECT_EQ(ChildLabels(Internals::Root(sorted)),
            (Strings{"\xE9", "0", "Z", "a", "b"}));
  CStringTree unsorted(false);
  AddAll(unsorted, texts);
  EXPECT_EQ(ChildLabels(Internals::Root(unsorted)),
            (Strings{"0", "Z", "a", "\xE9", "b"}));
}

// 0x80 is -128, the smallest signed byte, and the end marker must still stand before it. 0xFF is
// -1 and so follows 0x80 but precedes the letters.
TEST(Order, EmptyStringStaysFirstWhenSorted) {
  CStringTree tree(true);
  AddAll(tree, {"\x80", "b", "", "a", "\xFF", ""});
  EXPECT_EQ(ChildLabels(Internals::Root(tree)),
            (Strings{"<NULL>", "\x80", "\xFF", "a", "b"}));
}

// Looking for "IN" without case first matches the leaf "I", which ends with 'N' still to match.
// The search has to return to the list and try the sibling "in".
TEST(Search, CaseInsensitiveSearchBacktracksOverSiblings) {
  CStringTree tree(true);
  AddAll(tree, {"I", "in"});
  EXPECT_EQ(ChildLabels(Internals::Root(tree)), (Strings{"I", "in"}));
  EXPECT_EQ(tree.Find("i", true), 0);
  EXPECT_EQ(tree.Find("i", false), 1);
  EXPECT_EQ(tree.Find("IN", true), 0);
  EXPECT_EQ(tree.Find("IN", false), 1);
}

TEST(Search, FirstMatchingPathInListOrderGivesTheCount) {
  CStringTree tree(true);
  AddAll(tree, {"ab", "AB", "AB", "aB"});
  // Root: "AB" (0x41) before "a" (0x61); "AB" is found first.
  EXPECT_EQ(tree.Find("ab", false), 2);
  EXPECT_EQ(tree.Find("Ab", false), 2);
  EXPECT_EQ(tree.Find("aB", true), 1);
}

TEST(Search, CaseFoldingTouchesAsciiLettersOnly) {
  CStringTree tree(true);
  AddAll(tree, {"\xE9t\xE9", "[x]"});
  // The 't' folds while the 0xE9 bytes must match as they are; 0xC9, the Latin-1 capital of that
  // letter, is a different byte.
  EXPECT_EQ(tree.Find("\xE9T\xE9", false), 1);
  EXPECT_EQ(tree.Find("\xC9T\xC9", false), 0);
  // '[' is 0x5B and '{' is 0x7B, apart by 0x20 just like a letter's two cases. Folding by that bit
  // without checking for a letter would match them.
  EXPECT_EQ(tree.Find("{X}", false), 0);
  EXPECT_EQ(tree.Find("[X]", false), 1);
}

TEST(Search, StringsThatAreNotStored) {
  CStringTree tree(true);
  AddAll(tree, {"int", "insane", "instance"});
  // "in" and "ins" end at branches without end markers, "i" and "insan" end inside labels,
  // "insanes" and "into" go past leaves, and the empty string has no end marker at the root.
  const char *missing[] = {"i",    "in", "ins", "insan", "insanes",
                           "into", "",   "x",   "INT"};
  for (const char *text : missing) {
    EXPECT_EQ(tree.Find(text, true), 0) << text;
  }
  EXPECT_EQ(tree.Find("INT", false), 1);
}

TEST(Search, NullTexts) {
  CStringTree tree(true);
  EXPECT_FALSE(tree.Add(nullptr));
  // With the empty string stored, a null taken for an empty text would be found; the zeros below
  // show that the two are kept apart.
  tree.Add("");
  EXPECT_EQ(tree.Find(nullptr, true), 0);
  EXPECT_EQ(tree.Find(nullptr, false), 0);
  EXPECT_EQ(ChildLabels(Internals::Root(tree)), (Strings{"<NULL>"}));
}

// The tree has to own its text, since a caller may reuse the buffer as soon as Add returns.
TEST(Search, CallerBufferIsCopied) {
  CStringTree tree(true);
  char buffer[] = "hello";
  tree.Add(buffer);
  buffer[0] = 'j';
  EXPECT_EQ(tree.Find("hello", true), 1);
  EXPECT_EQ(tree.Find("jello", true), 0);
}

TEST(Sorting, SwitchingOffKeepsExistingLists) {
  CStringTree tree(true);
  AddAll(tree, {"c", "a", "b"});
  // Changes only how later children are placed; the lists already made keep their order.
  tree.SetSorting(false);
  EXPECT_EQ(ChildLabels(Internals::Root(tree)), (Strings{"a", "b", "c"}));
  tree.Add("0");
  EXPECT_EQ(ChildLabels(Internals::Root(tree)), (Strings{"0", "a", "b", "c"}));
}

// An unsorted list with a greater first byte before a smaller one would stop
// the sorted descent too early; switching sorting on orders the lists first.
TEST(Sorting, SwitchingOnOverAnUnsortedTreeKeepsItExact) {
  // Each child goes to the front, so 'a', 'b', 'c' and then the end marker end up in reverse
  // order.
  CStringTree tree(false);
  AddAll(tree, {"xa", "xb", "xc", "x"});
  EXPECT_EQ(ChildLabels(NodeAt(tree, {"x"})),
            (Strings{"<NULL>", "c", "b", "a"}));
  tree.SetSorting(true);
  EXPECT_EQ(ChildLabels(NodeAt(tree, {"x"})),
            (Strings{"<NULL>", "a", "b", "c"}));
  EXPECT_EQ(CheckInvariants(tree), "");

  // False means that the descent reached the "xa" already stored. A miss here would store the
  // string a second time and return true.
  EXPECT_FALSE(tree.Add("xa"));
  // Gives the leaf "a" a child, so its count of 2 moves to a new end marker.
  EXPECT_TRUE(tree.Add("xab"));
  EXPECT_FALSE(tree.Add("xc"));
  EXPECT_EQ(tree.Find("xa", true), 2);
  EXPECT_EQ(tree.Find("xab", true), 1);
  EXPECT_EQ(tree.Find("xc", true), 2);
  EXPECT_EQ(ChildLabels(NodeAt(tree, {"x"})),
            (Strings{"<NULL>", "a", "b", "c"}));
  EXPECT_EQ(ChildLabels(NodeAt(tree, {"x", "a"})), (Strings{"<NULL>", "b"}));
  EXPECT_EQ(CheckInvariants(tree), "");
}

// Each string extends the one before by a byte, so every add turns the last leaf into a branch
// with an end marker. The result is a chain 2000 nodes deep, a hard case for code that recurses
// once per level.
TEST(Sorting, LongStringsAndDeepPaths) {
  CStringTree tree(true);
  std::string text;
  for (int i = 0; i < 2000; ++i) {
    text.push_back(static_cast<char>('a' + i % 26));
    ASSERT_TRUE(tree.Add(text.c_str()));
  }
  EXPECT_EQ(tree.Find(text.c_str(), true), 1);
  // A string from the middle of the chain, which is found only through the end marker at its own
  // depth.
  EXPECT_EQ(tree.Find(text.substr(0, 1000).c_str(), true), 1);
  EXPECT_EQ(CheckInvariants(tree), "");
}

} // namespace
