// The container API: string views, moves, iteration and seeking, prefix
// ranges, Erase and RemovePrefix, longest prefixes, values and caseless
// counts, each held against a std::map with the tree's signed byte order.
#include "TreeTestSupport.h"
#include "support/StringTreeCheck.h"
#include "support/TreeAccess.h"
#include "tree/StringTreeSnapshot.h"

#include <gtest/gtest.h>

#include <random>

#include <cstring>

#include <climits>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

using Model = std::map<std::string, int32_t, SignedLess>;

// 18 words but 16 different strings, since "in" and "tree" come twice. The sizes and counts
// expected below rest on this list, so a word added here changes them. It mixes case variants, the
// empty string, strings that are prefixes of others, and bytes above 0x7F, which are negative as
// signed chars.
const Strings kWords = {"in",   "int", "into",      "insane", "instance",
                        "",     "I",   "IN",        "Inn",    "inn",
                        "a",    "and", "\xE9t\xE9", "to",     "tree",
                        "trie", "in",  "tree"};

// A missing key starts at 0, so the count ends up as the number of times the text occurs, as
// repeated Add calls would make it.
Model ModelOf(const Strings &texts) {
  Model model;
  for (const std::string &text : texts) {
    ++model[text];
  }
  return model;
}

Strings Texts(const CStringTree &tree) {
  Strings texts;
  for (const CStringTree::Entry &entry : tree) {
    texts.emplace_back(entry.text);
  }
  return texts;
}

// The map's own order, which is the order a sorted tree must show.
Strings Keys(const Model &model) {
  Strings keys;
  for (const auto &[text, count] : model) {
    keys.push_back(text);
  }
  return keys;
}

// Runs each test on a tree filled with kWords, once sorted and once unsorted; the parameter is the
// sorting mode.
class Api : public testing::TestWithParam<bool> {
protected:
  CStringTree tree{GetParam()};
  void SetUp() override { AddAll(tree, kWords); }
  // The order iteration must show: signed order when sorted, the raw dump's
  // otherwise.
  Strings ListOrder() const {
    // An unsorted tree has no order a map could predict, so its own dump serves as the reference
    // there.
    return GetParam() ? Keys(ModelOf(kWords)) : SplitLines(RawDump(tree));
  }
};

TEST_P(Api, IteratesInListOrderBothWays) {
  const Strings expected = ListOrder();
  EXPECT_EQ(Texts(tree), expected);
  Strings backwards;
  // end() stands past the last string, so the step back comes before the read, and the loop stops
  // once the first string has been read.
  for (auto it = tree.end(); it != tree.begin();) {
    --it;
    backwards.emplace_back(it->text);
  }
  EXPECT_EQ(backwards, Strings(expected.rbegin(), expected.rend()));
  const Model model = ModelOf(kWords);
  for (const CStringTree::Entry &entry : tree) {
    // at() throws for a string the model lacks, so an entry that was never added fails the test
    // too.
    EXPECT_EQ(entry.count, model.at(std::string(entry.text)));
    // Add alone leaves the value at 0.
    EXPECT_EQ(entry.value, 0u);
  }
  CStringTree empty(GetParam());
  EXPECT_EQ(empty.begin(), empty.end());
}

TEST_P(Api, ViewsWorkLikePointersAndRefuseNulBytes) {
  const std::string word = "tree";
  EXPECT_EQ(tree.Find(word), 2);
  // The view ends in the middle of "treetop" with no terminator after it, so the lookup has to go
  // by the length, not by a NUL.
  EXPECT_EQ(tree.Find(std::string_view("treetop", 4)), 2);
  // Add returns false for a string already stored, though it still counts it, and true for a new
  // one.
  EXPECT_FALSE(tree.Add(word));
  EXPECT_TRUE(tree.Add(std::string("tr")));
  EXPECT_EQ(tree.Remove(std::string_view("tr")), 1);
  size_t visits = 0;
  tree.ForEachWithPrefix(std::string("tr"),
                         [&visits](const char *, size_t, int32_t) {
                           ++visits;
                           return true;
                         });
  // "tree" and "trie": a string added several times is visited once.
  EXPECT_EQ(visits, 2u);

  // Taken after the changes above, so that it shows whether a refused call below altered anything.
  const std::string before = RawDump(tree);
  // Where the NUL stands decides where a walk meets it: first, inside a
  // stored label, right after a stored string (a leaf and a branch), past
  // the point where a new string would split a label, at the end.
  for (const std::string_view withNul :
       {std::string_view("\0", 1), std::string_view("tr\0ee", 5),
        std::string_view("tree\0", 5), std::string_view("in\0x", 4),
        std::string_view("trex\0", 5), std::string_view("insane\0", 7),
        std::string_view("x\0y", 3)}) {
    SCOPED_TRACE(testing::PrintToString(std::string(withNul)));
    EXPECT_THROW(tree.Add(withNul), std::invalid_argument);
    EXPECT_THROW(tree.Tally(withNul), std::invalid_argument);
    EXPECT_THROW(tree.Assign(withNul, 3), std::invalid_argument);
    EXPECT_THROW(tree.Find(withNul), std::invalid_argument);
    EXPECT_THROW(tree.Find(withNul, false), std::invalid_argument);
    EXPECT_THROW(tree.Value(withNul), std::invalid_argument);
    EXPECT_THROW(tree.Remove(withNul), std::invalid_argument);
    EXPECT_THROW(tree.SetValue(withNul, 1), std::invalid_argument);
  }
  // Add, Tally and Assign must refuse the text before they split a label or make a node; a partial
  // insertion would show up here.
  EXPECT_EQ(RawDump(tree), before);
  EXPECT_EQ(CheckInvariants(tree), "");
}

// The two ways to list a prefix must agree in order as well as in content, so the lists are
// compared unsorted.
TEST_P(Api, PrefixRangeMatchesTheWalk) {
  for (const char *prefix : {"", "in", "IN", "ins", "tr", "x", "i", "I"}) {
    for (const bool caseSensitive : {true, false}) {
      Strings walked, ranged;
      tree.ForEachWithPrefix(
          prefix,
          [&walked](const char *text, size_t, int32_t) {
            walked.emplace_back(text);
            return true;
          },
          caseSensitive);
      for (const CStringTree::Entry &entry :
           tree.PrefixRange(prefix, caseSensitive)) {
        ranged.emplace_back(entry.text);
      }
      // Both are streamed so that a failure names the prefix and the case mode that gave it.
      EXPECT_EQ(ranged, walked) << '"' << prefix << '"' << caseSensitive;
    }
  }
  EXPECT_TRUE(tree.PrefixRange("zz").empty());
}

TEST_P(Api, EraseEveryOtherString) {
  Strings kept;
  bool erase = true;
  // end() is asked for anew in each round, because a change to the tree makes older iterators
  // stale.
  for (auto it = tree.begin(); it != tree.end(); erase = !erase) {
    if (erase) {
      // Erase hands back the iterator to go on with. Stepping the old one would use it after the
      // tree changed.
      it = tree.Erase(it);
    } else {
      kept.emplace_back(it->text);
      ++it;
    }
    // An ASSERT, so that the walk does not go on over a tree already found broken.
    ASSERT_EQ(CheckInvariants(tree), "");
  }
  EXPECT_EQ(Texts(tree), kept);
  EXPECT_EQ(tree.Size(), kept.size());
}

// removed counts different strings, not additions: the empty prefix takes out 16, although kWords
// has 18 entries.
struct RemovePrefixCase {
  const char *name;
  const char *prefix;
  size_t removed;
};

const RemovePrefixCase kRemovePrefixCases[] = {
    {"everything", "", 16},       {"a_stored_string_and_below", "in", 6},
    {"inside_a_label", "ins", 2}, {"a_leaf", "to", 1},
    {"nothing", "zz", 0},
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const RemovePrefixCase &c, std::ostream *out) { *out << c.name; }

class RemovePrefix
    : public testing::TestWithParam<std::tuple<RemovePrefixCase, bool>> {};

// Removing a prefix must give the same strings, and as many nodes, as a tree that was never given
// them.
TEST_P(RemovePrefix, LeavesTheTreeOfTheOtherStrings) {
  const auto &[c, sorting] = GetParam();
  CStringTree tree(sorting);
  AddAll(tree, kWords);
  EXPECT_EQ(tree.RemovePrefix(c.prefix), c.removed);
  EXPECT_EQ(CheckInvariants(tree), "");
  CStringTree without(sorting);
  for (const std::string &text : kWords) {
    // rfind with position 0 tests whether text begins with the prefix. The empty prefix matches
    // every word, so the reference tree then stays empty.
    if (text.rfind(c.prefix, 0) != 0) {
      without.Add(text);
    }
  }
  EXPECT_EQ(tree.Size(), without.Size());
  Strings a = SplitLines(RawDump(tree)), b = SplitLines(RawDump(without));
  // Sorted before comparing, since the list order of an unsorted tree may depend on the changes it
  // went through.
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
  // The number of lines shows whether nodes were merged as they should be; a leftover split would
  // add one even where the strings agree.
  EXPECT_EQ(TreeViewLines(tree).size(), TreeViewLines(without).size());
}

INSTANTIATE_TEST_SUITE_P(Cases, RemovePrefix,
                         testing::Combine(testing::ValuesIn(kRemovePrefixCases),
                                          testing::Bool()),
                         [](const auto &info) {
                           // GoogleTest wants test names that are unique and made of letters,
                           // digits and underscores, hence the mode as a suffix.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_sorted"
                                                           : "_unsorted");
                         });

TEST_P(Api, LongestPrefixOf) {
  struct Match {
    size_t length;
    int32_t count;
  };
  auto expect = [this](const char *text, bool caseSensitive, Match want) {
    const CStringTree::PrefixMatch got =
        tree.LongestPrefixOf(text, caseSensitive);
    EXPECT_EQ(got.length, want.length) << text;
    EXPECT_EQ(got.count, want.count) << text;
  };
  expect("instances", true, {8, 1});
  // "insane" and "instance" share "ins" with the text but do not match whole, so the answer falls
  // back to "in", which was added twice.
  expect("inside", true, {2, 2});
  expect("treetop", true, {4, 2});
  expect("xyz", true, {0, 1}); // the empty string is stored
  expect("INSANELY", false, {6, 1});
  expect("InNER", false, {3, 1}); // "Inn" or "inn": each counted once
  // With the empty string gone the length is still 0, so the count is what tells a match of length
  // 0 from no match.
  tree.Remove("");
  expect("xyz", true, {0, 0});
  expect("", true, {0, 0});
}

// Routing by segments: a route matches up to a separator or the end, and a
// route that ends in the separator matches everything below it.
TEST(SegmentPrefix, RoutesByWholeSegments) {
  struct RouteCase {
    const char *path;
    const char *route; // the stored string chosen, or null for none
  };
  const RouteCase cases[] = {
      {"/api/v2/admin", "/api/v2/admin"},
      {"/api/v2/admin/7", "/api/v2/admin"},
      {"/api/v2/administrator", "/api/v2"},
      {"/api/v2/administrator/7", "/api/v2"},
      {"/api/v2", "/api/v2"},
      {"/api/v2/", "/api/v2"},
      {"/api/v20", "/"},
      {"/api", "/"},
      {"/", "/"},
      {"//x", "/"},
      {"api", nullptr},
      {"", nullptr},
      {"/static/css/a.css", "/static/"},
      {"/static/", "/static/"},
      {"/static", "/"},
      {"/staticx", "/"},
  };
  for (const bool sorting : {true, false}) {
    CStringTree routes(sorting);
    const char *stored[] = {"/", "/api/v2", "/api/v2/admin", "/api/v3",
                            "/static/"};
    // The ids run from 10 to 14, none of them 0, so a value left unset cannot pass for a route's.
    for (uint32_t id = 0; id < std::size(stored); ++id) {
      routes.Assign(stored[id], 10 + id);
    }
    for (const RouteCase &c : cases) {
      // For "/api/v20" the stored "/api/v2" is followed by "0", not by a separator, so it is
      // passed over and "/" wins, as it ends in the separator itself.
      const CStringTree::PrefixMatch got =
          routes.LongestSegmentPrefixOf(c.path, '/');
      if (c.route == nullptr) {
        EXPECT_EQ(got.count, 0) << c.path;
        continue;
      }
      EXPECT_EQ(got.length, std::strlen(c.route)) << c.path;
      EXPECT_EQ(got.count, 1) << c.path;
      EXPECT_EQ(got.value, *routes.Value(c.route)) << c.path;
    }
    // The empty string is a route for a text that is empty or begins with
    // the separator.
    routes.Add("");
    // "api" has neither the separator first nor an end at length 0, so the empty route does not
    // apply.
    EXPECT_EQ(routes.LongestSegmentPrefixOf("api", '/').count, 0);
    EXPECT_EQ(routes.LongestSegmentPrefixOf("", '/').count, 1);
  }
}

// A separator handed to LongestPrefixOf does not compile: a char or a
// string literal would otherwise turn silently into its case mode.
template <typename Trie, typename Mode, typename = void>
struct LongestPrefixTakes : std::false_type {};
// Chosen when the call compiles with a Mode argument; otherwise substitution fails and the false
// primary template stands. The refusal must therefore show in the signature: an error inside the
// function's body would not be seen here.
template <typename Trie, typename Mode>
struct LongestPrefixTakes<
    Trie, Mode,
    std::void_t<decltype(std::declval<const Trie &>().LongestPrefixOf(
        std::string_view(), std::declval<Mode>()))>> : std::true_type {};
static_assert(LongestPrefixTakes<CStringTree, bool>::value);
static_assert(!LongestPrefixTakes<CStringTree, char>::value);
static_assert(!LongestPrefixTakes<CStringTree, const char *>::value);
static_assert(LongestPrefixTakes<CStringTreeSnapshot, bool>::value);
static_assert(!LongestPrefixTakes<CStringTreeSnapshot, char>::value);
static_assert(!LongestPrefixTakes<CStringTreeSnapshot, const char *>::value);

// Against the definition, over random strings of a small alphabet.
TEST(SegmentPrefix, AgreesWithAScanOfEveryString) {
  // A fixed seed, so a failure comes back the same on the next run.
  std::mt19937 random(11);
  auto draw = [&random] {
    // 0 to 6 characters from three: short enough that strings repeat and are often prefixes of one
    // another.
    std::string s(random() % 7, ' ');
    for (char &c : s) {
      c = "ab/"[random() % 3];
    }
    return s;
  };
  CStringTree tree;
  Strings stored;
  for (int i = 0; i < 300; ++i) {
    stored.push_back(draw());
    tree.Assign(stored.back(), static_cast<uint32_t>(i));
  }
  for (int i = 0; i < 2000; ++i) {
    // Two draws joined give up to 12 characters, so many texts run on past the stored strings.
    const std::string text = draw() + draw();
    size_t best = 0;
    bool found = false;
    for (const std::string &s : stored) {
      // A stored string may end where the text ends, before a separator, or with a separator of
      // its own. The size check comes before text[s.size()], so that index stays inside the text.
      const bool ends = text.size() == s.size() ||
                        (text.size() > s.size() && text[s.size()] == '/') ||
                        (!s.empty() && s.back() == '/');
      // found is needed beside best because a match of the empty string also has length 0. If s is
      // longer than text, compare gives a nonzero result, so it is no match.
      if (text.compare(0, s.size(), s) == 0 && ends &&
          (!found || s.size() > best)) {
        best = s.size();
        found = true;
      }
    }
    const CStringTree::PrefixMatch got = tree.LongestSegmentPrefixOf(text, '/');
    ASSERT_EQ(got.count != 0, found) << text;
    if (found) {
      EXPECT_EQ(got.length, best) << text;
      // The value is read back from the tree, not taken from the loop's number, as a string drawn
      // twice has been assigned twice.
      EXPECT_EQ(got.value, *tree.Value(text.substr(0, best))) << text;
    }
  }
}

TEST_P(Api, CountIgnoringCaseSumsEveryVariant) {
  EXPECT_EQ(tree.CountIgnoringCase("in"), 3); // "in" twice, "IN"
  // "Inn" and "inn", one each.
  EXPECT_EQ(tree.CountIgnoringCase("INN"), 2);
  EXPECT_EQ(tree.CountIgnoringCase("i"), 1);
  EXPECT_EQ(tree.CountIgnoringCase("zz"), 0);
  // Just the empty string's own count: the text is matched whole, not as a prefix.
  EXPECT_EQ(tree.CountIgnoringCase(""), 1);
}

TEST_P(Api, BoundsNeedSorting) {
  if (GetParam()) {
    EXPECT_NO_THROW(tree.LowerBound("a"));
  } else {
    // Without sorted lists there is no order in which a bound could be found, so the call throws
    // instead of giving some position.
    EXPECT_THROW(tree.LowerBound("a"), std::logic_error);
    EXPECT_THROW(tree.UpperBound("a"), std::logic_error);
  }
}

INSTANTIATE_TEST_SUITE_P(BothModes, Api, testing::Bool(), [](const auto &info) {
  return std::string(info.param ? "Sorted" : "Unsorted");
});

// Bounds at every kind of place, against std::map's.
TEST(Bounds, AgreeWithAnOrderedMap) {
  // In signed order "\xE9t\xE9" comes first, as 0xE9 is -23. The probe "\xFF" is -1, after it but
  // before every letter, so both its bounds are "b".
  const Strings stored = {"b", "ba", "bat", "bath", "cab", "\xE9t\xE9", "zz"};
  const Strings probes = {"",     "a",     "b",  "ba",  "bad",  "bat",
                          "bat!", "baths", "c",  "cab", "caba", "\xE9",
                          "\xFF", "z",     "zz", "zzz", "~"};
  CStringTree tree;
  AddAll(tree, stored);
  const Model model = ModelOf(stored);
  // "ba" is stored, so its lower bound is "ba" and its upper bound "bat"; "bad" is not, and both
  // its bounds are "bat". "~" lies past "zz" and gives the end for both.
  for (const std::string &probe : probes) {
    const auto lower = model.lower_bound(probe);
    const auto upper = model.upper_bound(probe);
    const auto lo = tree.LowerBound(probe);
    const auto up = tree.UpperBound(probe);
    // The end is shown as "<end>", which no stored string equals, so the end iterator is not read
    // and a failure prints readable text.
    EXPECT_EQ(lo == tree.end() ? "<end>" : std::string(lo->text),
              lower == model.end() ? "<end>" : lower->first)
        << '"' << probe << '"';
    EXPECT_EQ(up == tree.end() ? "<end>" : std::string(up->text),
              upper == model.end() ? "<end>" : upper->first)
        << '"' << probe << '"';
  }
  CStringTree empty;
  EXPECT_EQ(empty.LowerBound("a"), empty.end());
  // The empty string alone is the smallest tree with an entry: it must be found as a lower bound,
  // and nothing lies after it.
  AddAll(empty, {""});
  const auto first = empty.LowerBound("");
  ASSERT_TRUE(first != empty.end());
  EXPECT_EQ(first->text, "");
  EXPECT_EQ(empty.UpperBound(""), empty.end());
}

// A value moves with its string through every change of shape.
TEST(Values, SurviveEveryChangeOfShape) {
  for (const bool sorting : {true, false}) {
    CStringTree tree(sorting);
    tree.Add("insane");
    // The values 7 to 10 differ from one another and from the default 0, so a value lost or given
    // to the wrong string shows.
    EXPECT_TRUE(tree.SetValue("insane", 7));
    EXPECT_FALSE(tree.SetValue("ins", 1)); // not stored
    tree.Add("inside");                    // split: the tail takes it
    tree.Add("inside");
    EXPECT_TRUE(tree.SetValue("inside", 8));
    tree.Add("in"); // split again, an end marker
    EXPECT_TRUE(tree.SetValue("in", 9));
    tree.Add("to");
    EXPECT_TRUE(tree.SetValue("to", 10));
    tree.Add("tons"); // the leaf gains children: its marker takes the value
    EXPECT_EQ(tree.Value("insane"), 7u);
    EXPECT_EQ(tree.Value("inside"), 8u);
    EXPECT_EQ(tree.Value("in"), 9u);
    EXPECT_EQ(tree.Value("to"), 10u);
    EXPECT_EQ(tree.Value("tons"), 0u);
    // nullopt means not stored, unlike "tons" above, which is stored with the value 0.
    EXPECT_EQ(tree.Value("t"), std::nullopt);

    tree.Remove("tons"); // "to" collapses back to a leaf
    EXPECT_EQ(tree.Value("to"), 10u);
    // The string goes altogether although it was added twice, so "insane" is the one string left
    // under "ins", as the RemovePrefix below confirms.
    tree.Remove("inside"); // "ins" merges with "ane"
    EXPECT_EQ(tree.Value("insane"), 7u);
    // In the first pass the tree is sorted already; in the second this turns an unsorted one into
    // a sorted one.
    tree.SetSorting(true); // re-sorting moves no value
    EXPECT_EQ(tree.Value("in"), 9u);
    EXPECT_EQ(tree.RemovePrefix("ins"), 1u); // "in" becomes a leaf again
    EXPECT_EQ(tree.Value("in"), 9u);
    // Taken after the last change, since an earlier iterator would be stale by now.
    auto it = tree.begin();
    while (it != tree.end() && it->text != "in") {
      ++it;
    }
    it = tree.Erase(it);
    EXPECT_EQ(tree.Value("to"), 10u);
    EXPECT_EQ(CheckInvariants(tree), "");
  }
}

// A count stops at INT32_MAX instead of overflowing, whether it is kept in an end marker or in a
// leaf.
TEST(Counts, StopAtTheLargestInt32) {
  CStringTree tree;
  tree.Add("a");
  tree.Add("ab"); // "a" is an end marker now
  tree.Add("b");  // and "b" a leaf
  for (const char *text : {"a", "b"}) {
    // The text is stored, so its lower bound is the string itself and the node is the one that
    // holds its count.
    const CStringTreeNode *terminal =
        TreeAccess::Terminal(tree.LowerBound(text));
    ASSERT_NE(terminal, nullptr) << text;
    // Written directly into the node, as reaching this count by Add would take some two billion
    // calls.
    const_cast<CStringTreeNode *>(terminal)->count = INT32_MAX - 1;
    // The first Add reaches INT32_MAX and the second must leave it there; so must the Tally below.
    EXPECT_FALSE(tree.Add(text));
    EXPECT_FALSE(tree.Add(text));
    EXPECT_EQ(tree.Find(text), INT32_MAX) << text;
    EXPECT_EQ(tree.Tally(text), INT32_MAX) << text;
  }
}

TEST(Moves, LeaveAnEmptyUsableTreeInItsMode) {
  CStringTree source(false);
  AddAll(source, kWords);
  CStringTree moved(std::move(source));
  EXPECT_EQ(moved.Size(), 16u);
  // The mode travels with the contents, and the emptied source keeps it as well.
  EXPECT_FALSE(TreeAccess::Sorting(moved));
  EXPECT_EQ(source.Size(), 0u);
  EXPECT_FALSE(TreeAccess::Sorting(source));
  // A moved-from tree must take strings again, so it cannot be left without what Add needs.
  EXPECT_TRUE(source.Add("again"));
  EXPECT_EQ(CheckInvariants(source), "");

  CStringTree target(true);
  // Move assignment must drop this string, and the target's sorted mode gives way to the source's
  // unsorted one.
  target.Add("old");
  target = std::move(moved);
  EXPECT_EQ(target.Size(), 16u);
  EXPECT_EQ(target.Find("old"), 0);
  EXPECT_FALSE(TreeAccess::Sorting(target));
  EXPECT_EQ(moved.Size(), 0u);
  EXPECT_FALSE(TreeAccess::Sorting(moved));
  EXPECT_EQ(CheckInvariants(moved), "");

  // Unqualified, so that argument-dependent lookup can find the tree's own swap. The source held
  // just "again", which the target has afterwards.
  swap(source, target);
  EXPECT_EQ(source.Size(), 16u);
  EXPECT_EQ(target.Find("again"), 1);
}

// A growing vector moves its trees: each keeps its very nodes, which a copy
// would have made anew.
TEST(Moves, AGrowingVectorCopiesNoTree) {
  // std::vector moves its elements on growth if their move constructor cannot throw; otherwise it
  // copies those that can be copied, and the node addresses below would change.
  static_assert(std::is_nothrow_move_constructible_v<CStringTree>);
  static_assert(std::is_nothrow_move_assignable_v<CStringTree>);
  std::vector<CStringTree> trees;
  std::vector<const CStringTreeNode *> firstNodes;
  for (int i = 0; i < 64; ++i) {
    trees.emplace_back();
    trees.back().Add(std::to_string(i));
    // Noted before the vector grows again, so most trees are moved at least once after this.
    firstNodes.push_back(TreeAccess::Root(trees.back())->child);
  }
  for (size_t i = 0; i < trees.size(); ++i) {
    EXPECT_EQ(TreeAccess::Root(trees[i])->child, firstNodes[i]) << i;
    EXPECT_EQ(trees[i].Find(std::to_string(i)), 1);
    EXPECT_EQ(CheckInvariants(trees[i]), "");
  }
}

bool CountWord(const char *, size_t, int32_t) { return true; }

TEST(Visitors, FunctionNamesAndResultsThatConvertToBool) {
  CStringTree tree;
  AddAll(tree, {"tree", "trie"});
  // A function's name must do as a visitor just as a lambda does; returning true throughout lets
  // the walk finish, which gives true.
  EXPECT_TRUE(tree.ForEachWithPrefix("tr", CountWord));
  int calls = 0;
  // The first call raises calls to 1, and 1 < 1 is false, so the walk stops before "trie" and
  // returns false.
  EXPECT_FALSE(
      tree.ForEachWithPrefix("tr", [&calls](const char *, size_t, int32_t) {
        return ++calls < 1; // an int, not a bool
      }));
  EXPECT_EQ(calls, 1);
}

#ifndef NDEBUG
TEST(StaleUseDeathTest, IteratorAfterAChange) {
  CStringTree tree;
  AddAll(tree, {"a", "b"});
  auto it = tree.begin();
  tree.Add("c");
  // EXPECT_DEATH runs the statement in a child process and matches the text against its error
  // output, so the test's own process goes on.
  EXPECT_DEATH((void)*it, "iterator used after the tree changed");
}

TEST(StaleUseDeathTest, VisitorThatChangesTheTree) {
  CStringTree tree;
  AddAll(tree, {"a", "ab", "b"});
  // The visitor returns true after its removal, so the walk would go on over a changed tree; the
  // assertion must stop it.
  EXPECT_DEATH(
      tree.ForEachWithPrefix("",
                             [&tree](const char *text, size_t, int32_t) {
                               tree.Remove(text);
                               return true;
                             }),
      "the visitor changed the tree it walks");
}
#else
// Stands in where assertions are compiled out, so the report shows a skipped test, not a missing
// one.
TEST(StaleUseDeathTest, NeedsABuildWithoutNDEBUG) {
  GTEST_SKIP() << "assertions are off in this build (the sanitize preset "
                  "has them on)";
}
#endif

} // namespace
