// Merge: another tree's strings added to a tree with their counts and
// values, held against a std::map model through every way two labels can
// meet, either sorting mode on either side, empty trees, deep and long
// strings, and pools large enough to map slabs. The merged tree must stay
// consistent and answer its ranked lookups right; the other tree must be
// left empty and usable.
#include "SmallStack.h"
#include "TreeTestSupport.h"
#include "support/StringTreeCheck.h"
#include "support/TextTools.h"
#include "support/TreeAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// A string's count and value.
using Payload = std::pair<int32_t, uint32_t>;
using Model = std::map<std::string, Payload>;

struct Item {
  std::string text;
  int32_t count;
  uint32_t value;
};

// A tree that holds items, each counted count times, and its model.
struct Filled {
  CStringTree tree;
  Model model;
};

Filled Fill(bool sorting, const std::vector<Item> &items) {
  Filled filled{CStringTree(sorting), {}};
  for (const Item &item : items) {
    for (int32_t i = 0; i < item.count; ++i) {
      filled.tree.Tally(item.text);
    }
    filled.tree.SetValue(item.text, item.value);
    Payload &payload = filled.model[item.text];
    payload.first += item.count;
    payload.second = item.value;
  }
  return filled;
}

// The model of into after from is merged into it: counts added up to
// INT32_MAX, from's values.
Model Merged(Model into, const Model &from) {
  for (const auto &[text, payload] : from) {
    const auto [at, fresh] = into.try_emplace(text, payload);
    if (!fresh) {
      at->second.first = static_cast<int32_t>(std::min<int64_t>(
          INT32_MAX, int64_t{at->second.first} + payload.first));
      at->second.second = payload.second;
    }
  }
  return into;
}

Model Contents(const CStringTree &tree) {
  Model seen;
  for (auto it = tree.begin(); it != tree.end(); ++it) {
    seen.emplace(std::string(it.Text()), Payload{it.Count(), it.Value()});
  }
  return seen;
}

// The tree is consistent and holds exactly the model, found by iteration
// (in signed byte order when sorted) and by lookups alike.
void ExpectHolds(const CStringTree &tree, const Model &model) {
  EXPECT_EQ(CheckInvariants(tree), "");
  EXPECT_EQ(tree.Size(), model.size());
  EXPECT_EQ(Contents(tree), model);
  for (const auto &[text, payload] : model) {
    EXPECT_EQ(tree.Find(text), payload.first) << text;
    EXPECT_EQ(tree.Value(text), std::optional<uint32_t>(payload.second))
        << text;
  }
  if (tree.Sorted()) {
    std::vector<std::string> texts;
    for (const auto &entry : tree) {
      texts.push_back(entry.text);
    }
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end(), SignedLess()));
  }
}

// TopByCount and TopByValue answer as a stable sort of the strings in list
// order does, for the empty prefix and every first byte stored.
void ExpectRankedAnswersRight(const CStringTree &tree) {
  std::vector<CStringTree::Entry> all;
  std::vector<std::string> prefixes = {""};
  for (const auto &entry : tree) {
    all.push_back(entry);
    if (!all.back().text.empty()) {
      prefixes.push_back(all.back().text.substr(0, 1));
    }
  }
  std::sort(prefixes.begin(), prefixes.end());
  prefixes.erase(std::unique(prefixes.begin(), prefixes.end()), prefixes.end());
  for (const std::string &prefix : prefixes) {
    std::vector<CStringTree::Entry> under;
    for (const CStringTree::Entry &entry : all) {
      if (entry.text.compare(0, prefix.size(), prefix) == 0) {
        under.push_back(entry);
      }
    }
    for (const size_t k : {size_t{1}, size_t{3}, size_t{50}}) {
      auto byCount = under;
      std::stable_sort(
          byCount.begin(), byCount.end(),
          [](const auto &a, const auto &b) { return a.count > b.count; });
      byCount.resize(std::min(k, byCount.size()));
      EXPECT_EQ(tree.TopByCount(prefix, k), byCount) << prefix << " " << k;
      auto byValue = under;
      std::stable_sort(
          byValue.begin(), byValue.end(),
          [](const auto &a, const auto &b) { return a.value > b.value; });
      byValue.resize(std::min(k, byValue.size()));
      EXPECT_EQ(tree.TopByValue(prefix, k), byValue) << prefix << " " << k;
    }
  }
}

// A tree after it was merged into another: empty, in its own mode, usable.
void ExpectEmptyAndUsable(CStringTree &other, bool sorting) {
  EXPECT_EQ(other.Size(), 0u);
  EXPECT_TRUE(other.begin() == other.end());
  EXPECT_EQ(other.Sorted(), sorting);
  EXPECT_EQ(CheckInvariants(other), "");
  other.Tally("again");
  other.Tally("again");
  other.Add("agai");
  EXPECT_EQ(Contents(other), (Model{{"agai", {1, 0}}, {"again", {2, 0}}}));
  EXPECT_EQ(CheckInvariants(other), "");
}

// Merges b into a (in the given modes) and checks both trees after.
void MergeAndCheck(const std::vector<Item> &a, bool aSorted,
                   const std::vector<Item> &b, bool bSorted) {
  Filled into = Fill(aSorted, a);
  Filled from = Fill(bSorted, b);
  into.tree.Merge(std::move(from.tree));
  EXPECT_EQ(into.tree.Sorted(), aSorted);
  ExpectHolds(into.tree, Merged(into.model, from.model));
  ExpectRankedAnswersRight(into.tree);
  ExpectEmptyAndUsable(from.tree, bSorted);
}

// head followed by each of bytes, each once, with values from value up:
// the strings of one list.
std::vector<Item> Each(const std::string &head, const std::string &bytes,
                       uint32_t value) {
  std::vector<Item> items;
  for (const char c : bytes) {
    items.push_back({head + c, 1, value++});
  }
  return items;
}

std::vector<Item> Joined(std::vector<Item> a, const std::vector<Item> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char *name;
  std::vector<Item> ours;
  std::vector<Item> theirs;
};

// Each case in both directions: what one side's label does to the other's
// holds the other way round with the roles swapped.
std::vector<Case> MeetingCases() {
  const std::string p300(300, 'p');
  const std::string q40(40, 'q');
  return {
      {"the same leaf", {{"car", 2, 5}}, {{"car", 3, 7}}},
      {"a string where the other has a list",
       {{"car", 1, 1}, {"cart", 2, 2}},
       {{"car", 4, 9}}},
      {"a string where the other's list has no end marker",
       {{"cars", 1, 1}, {"cart", 1, 2}},
       {{"car", 3, 3}}},
      {"lists on both sides",
       {{"car", 1, 1}, {"cars", 1, 2}, {"cart", 1, 3}},
       {{"car", 2, 4}, {"carp", 1, 5}, {"cart", 5, 6}}},
      {"a leaf that gains children",
       {{"in", 2, 1}},
       {{"insane", 1, 2}, {"inside", 3, 3}}},
      {"a list that takes a longer label",
       {{"in", 1, 1}, {"inn", 1, 2}},
       {{"insane", 4, 4}}},
      {"a shorter label that takes a list's place, strings below shared",
       {{"insane", 1, 1}, {"insect", 2, 2}, {"ins", 2, 9}},
       {{"in", 1, 3}, {"ins", 5, 4}, {"inside", 1, 5}}},
      {"labels that part", {{"insane", 1, 1}}, {{"inside", 2, 2}}},
      {"labels that part after more than a label word",
       {{"internationalisation", 1, 1}},
       {{"internationalization", 2, 2}}},
      {"labels too long for the label store's classes that part",
       {{p300 + "a" + p300, 1, 1}},
       {{p300 + "btail", 2, 2}, {p300, 1, 3}}},
      {"a stored label cut into the label word",
       {{"abcdefghij", 1, 1}},
       {{"abcdefgXYZ", 1, 2}}},
      {"a stored label cut below a short one",
       {{q40 + "r", 1, 1}, {q40 + "s", 1, 2}},
       {{"qq", 1, 3}, {"qqx", 1, 4}}},
      {"the empty string on both sides",
       {{"", 2, 1}, {"a", 1, 1}},
       {{"", 3, 4}}},
      {"the empty string on one side", {{"b", 1, 1}}, {{"", 1, 7}}},
      {"a list that passes the index threshold", Each("x", "abcdefgh", 10),
       Joined(Each("x", "ijklm", 20), {{"xa", 2, 30}})},
      {"an index that has to grow", Each("y", "abcdefghijkl", 10),
       Each("y", "mnopqrstuvwxyz", 40)},
      {"an index handed to a leaf",
       {{"in", 3, 1}},
       Joined(Each("in", "abcdefghijkl", 1), {{"in", 1, 2}})},
      {"an index carried by a label that takes a place",
       {{"inside", 1, 1}, {"insect", 1, 2}},
       Each("in", "abcdefghijklmnopqrs", 1)},
      {"bytes above 0x7F",
       {{"\xE9t\xE9", 1, 1}, {"b", 1, 1}},
       {{"\x80", 2, 2}, {"\xE9t", 1, 3}, {"a", 1, 4}}},
      {"sides that swap again and again down the tree",
       {{"ab", 1, 1}, {"abcd", 1, 2}, {"abcdef", 1, 3}, {"abcdefg", 1, 4}},
       {{"a", 1, 5}, {"abc", 1, 6}, {"abcde", 1, 7}, {"abcdefh", 1, 8}}},
  };
}

TEST(Merge, EveryWayTwoLabelsMeet) {
  for (const Case &c : MeetingCases()) {
    for (const bool swapped : {false, true}) {
      for (const bool aSorted : {true, false}) {
        for (const bool bSorted : {true, false}) {
          SCOPED_TRACE(std::string(c.name) + (swapped ? ", swapped" : "") +
                       (aSorted ? ", into sorted" : ", into unsorted") +
                       (bSorted ? ", from sorted" : ", from unsorted"));
          MergeAndCheck(swapped ? c.theirs : c.ours, aSorted,
                        swapped ? c.ours : c.theirs, bSorted);
        }
      }
    }
  }
}

// Strings over a few bytes overlap at every depth; over many, lists pass
// the index threshold. Some strings are removed first, so that bounds are
// stale and the pools hold free records.
std::vector<Item> RandomItems(std::mt19937 &random, const std::string &bytes,
                              size_t n) {
  std::map<std::string, Item> items;
  std::uniform_int_distribution<size_t> length(0, 9);
  std::uniform_int_distribution<size_t> pick(0, bytes.size() - 1);
  std::uniform_int_distribution<int32_t> count(1, 3);
  std::uniform_int_distribution<uint32_t> value(0, 1000);
  while (items.size() < n) {
    std::string text;
    for (size_t i = length(random); i != 0; --i) {
      text += bytes[pick(random)];
    }
    if (random() % 8 == 0) {
      text += std::string(12, 'k'); // a stored label now and then
    }
    items[text] = {text, count(random), value(random)};
  }
  std::vector<Item> out;
  for (const auto &entry : items) {
    out.push_back(entry.second);
  }
  std::shuffle(out.begin(), out.end(), random);
  return out;
}

void RemoveSome(Filled &filled, std::mt19937 &random) {
  std::vector<std::string> gone;
  for (const auto &entry : filled.model) {
    if (random() % 5 == 0) {
      gone.push_back(entry.first);
    }
  }
  for (const std::string &text : gone) {
    filled.tree.Remove(text);
    filled.model.erase(text);
  }
}

TEST(Merge, RandomTreesAgainstTheModel) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    const std::string bytes =
        seed % 2 != 0 ? std::string("ab\xE9") : std::string("abcdefghijkl\xE9");
    for (const bool aSorted : {true, false}) {
      for (const bool bSorted : {true, false}) {
        SCOPED_TRACE("seed " + std::to_string(seed) +
                     (aSorted ? ", into sorted" : ", into unsorted") +
                     (bSorted ? ", from sorted" : ", from unsorted"));
        Filled into = Fill(aSorted, RandomItems(random, bytes, 300));
        Filled from = Fill(bSorted, RandomItems(random, bytes, 300));
        RemoveSome(into, random);
        RemoveSome(from, random);
        into.tree.Merge(std::move(from.tree));
        ExpectHolds(into.tree, Merged(into.model, from.model));
        ExpectRankedAnswersRight(into.tree);
        ExpectEmptyAndUsable(from.tree, bSorted);
      }
    }
  }
}

// A stream dealt round-robin to eight trees, merged into the first, counts
// as one tree fed the whole stream does; a merged tree takes further
// insertions and removals as any other.
TEST(Merge, TreesOfAStreamMergedInTurn) {
  std::mt19937 random(7);
  const std::vector<Item> words =
      RandomItems(random, "abcdefghijklmnopqrstuvwxyz", 2000);
  std::vector<std::string> stream;
  for (size_t i = 0; i < 20000; ++i) {
    stream.push_back(words[i * i % words.size()].text);
  }
  for (const bool sorting : {true, false}) {
    std::vector<CStringTree> shares;
    for (int i = 0; i < 8; ++i) {
      shares.emplace_back(sorting);
    }
    CStringTree whole(sorting);
    for (size_t i = 0; i < stream.size(); ++i) {
      shares[i % 8].Tally(stream[i]);
      whole.Tally(stream[i]);
    }
    for (int i = 1; i < 8; ++i) {
      shares[0].Merge(std::move(shares[static_cast<size_t>(i)]));
      EXPECT_EQ(CheckInvariants(shares[0]), "") << i;
    }
    ExpectHolds(shares[0], Contents(whole));
    ExpectRankedAnswersRight(shares[0]);
    for (size_t i = 0; i < words.size(); i += 3) {
      shares[0].Remove(words[i].text);
      whole.Remove(words[i].text);
      shares[0].Tally(words[i].text + "!");
      whole.Tally(words[i].text + "!");
    }
    ExpectHolds(shares[0], Contents(whole));
  }
}

// Counts that pass INT32_MAX stop there: a tree merged with a copy of
// itself doubles every count, 31 times over.
TEST(Merge, CountsStopAtTheLargestCount) {
  Filled filled = Fill(true, {{"x", 1, 1}, {"xy", 3, 2}, {"z", 2, 3}});
  for (int i = 0; i < 32; ++i) {
    CStringTree copy(filled.tree);
    copy.SetValue("z", static_cast<uint32_t>(i)); // the copy's value wins
    Model copied = filled.model;
    copied["z"].second = static_cast<uint32_t>(i);
    filled.tree.Merge(std::move(copy));
    filled.model = Merged(filled.model, copied);
    ExpectHolds(filled.tree, filled.model);
  }
  EXPECT_EQ(filled.tree.Find("x"), INT32_MAX);
  EXPECT_EQ(filled.tree.Value("z"), std::optional<uint32_t>(31));
  ExpectRankedAnswersRight(filled.tree);
}

TEST(Merge, EmptyTreesOnEitherSide) {
  const std::vector<Item> some = {{"", 1, 1}, {"in", 2, 2}, {"insane", 1, 3}};
  struct Sides {
    const char *name;
    std::vector<Item> into;
    std::vector<Item> from;
    bool emptyFrom; // from's strings removed before the merge
  };
  const Sides cases[] = {{"both empty", {}, {}, false},
                         {"this tree empty", {}, some, false},
                         {"the other empty", some, {}, false},
                         {"the other emptied by removals", some, some, true}};
  for (const Sides &c : cases) {
    for (const bool aSorted : {true, false}) {
      for (const bool bSorted : {true, false}) {
        SCOPED_TRACE(c.name);
        Filled into = Fill(aSorted, c.into);
        Filled from = Fill(bSorted, c.from);
        if (c.emptyFrom) {
          from.tree.RemovePrefix("");
          from.model.clear();
        }
        into.tree.Merge(std::move(from.tree));
        ExpectHolds(into.tree, Merged(into.model, from.model));
        ExpectEmptyAndUsable(from.tree, bSorted);
      }
    }
  }
}

TEST(Merge, IntoItselfChangesNothing) {
  for (const bool sorting : {true, false}) {
    Filled filled = Fill(
        sorting, {{"", 1, 1}, {"in", 2, 2}, {"insane", 1, 3}, {"b", 4, 4}});
    const std::vector<std::string> before = TreeViewLines(filled.tree);
    CStringTree &tree = filled.tree;
    tree.Merge(std::move(tree));
    EXPECT_EQ(TreeViewLines(tree), before);
    ExpectHolds(tree, filled.model);
  }
}

// A subtree of the other tree that no child here begins like is linked as
// it stands: the same nodes, the same label storage, nothing copied.
TEST(Merge, DisjointSubtreesAreLinkedWhereTheyStand) {
  const std::string longTail(100, 't');
  for (const bool sorting : {true, false}) {
    Filled into = Fill(sorting, {{"apple", 1, 1}, {"apricot", 1, 2}});
    Filled from =
        Fill(sorting,
             {{"banana", 1, 3}, {"bandana" + longTail, 2, 4}, {"apple", 1, 5}});
    const CStringTreeNode *ban = NodeAt(from.tree, {"ban"});
    const CStringTreeNode *dana = NodeAt(from.tree, {"ban", "dana" + longTail});
    ASSERT_NE(ban, nullptr);
    ASSERT_NE(dana, nullptr);
    const char *danaText = dana->label.Text();
    into.tree.Merge(std::move(from.tree));
    EXPECT_EQ(NodeAt(into.tree, {"ban"}), ban);
    EXPECT_EQ(NodeAt(into.tree, {"ban", "dana" + longTail}), dana);
    EXPECT_EQ(dana->label.Text(), danaText);
    ExpectHolds(into.tree, Merged(into.model, from.model));
  }
}

// Chains of 20,000 levels merged, the two sides' labels swapping at every
// level, on a small stack: the merge's walks keep their frames on the heap.
TEST(Merge, DeepTreesOnASmallStack) {
  constexpr size_t kDepth = 20000;
  RunOnSmallStack([] {
    const std::string as(kDepth, 'a');
    for (const bool sorted : {true, false}) {
      CStringTree odd(sorted);
      CStringTree even(!sorted);
      for (size_t k = 1; k <= kDepth; ++k) {
        (k % 2 != 0 ? odd : even).Add(as.substr(0, k));
      }
      even.Tally(as + "b");
      odd.Tally(as.substr(0, kDepth / 2 + 1));
      odd.Merge(std::move(even));
      EXPECT_EQ(odd.Size(), kDepth + 1);
      EXPECT_EQ(odd.Find(as), 1);
      EXPECT_EQ(odd.Find(as.substr(0, kDepth / 2 + 1)), 2);
      EXPECT_EQ(odd.Find(as + "b"), 1);
      EXPECT_EQ(CheckInvariants(odd), "");
      const std::vector<CStringTree::Entry> top = odd.TopByCount("", 1);
      ASSERT_EQ(top.size(), 1u);
      EXPECT_EQ(top[0].text, as.substr(0, kDepth / 2 + 1));
      EXPECT_EQ(even.Size(), 0u);
    }
  });
}

TEST(Merge, LongStrings) {
  const std::string x(100000, 'x');
  for (const bool sorting : {true, false}) {
    MergeAndCheck({{x + "a", 1, 1}, {x, 2, 2}, {"x", 1, 3}}, sorting,
                  {{x + "b", 3, 4}, {x.substr(0, 50000), 1, 5}, {x, 1, 6}},
                  !sorting);
  }
}

// Past 512 blocks a pool carves its blocks from mapped slabs: two such pools
// become one, which then grows, and frees both kinds of block when it goes.
TEST(Merge, PoolsThatMapSlabsChangeHands) {
  CStringTree into(true);
  CStringTree from(false);
  size_t strings = 0;
  for (CStringTree *tree : {&into, &from}) {
    for (size_t i = 0; TreeAccess::Pool(*tree).MappedBytes() == 0; ++i) {
      tree->Add("s" + std::to_string(tree == &into ? i * 3 : i * 5));
    }
    strings += tree->Size();
  }
  const size_t blocks =
      TreeAccess::Pool(into).BlockCount() + TreeAccess::Pool(from).BlockCount();
  const size_t mapped = TreeAccess::Pool(into).MappedBytes() +
                        TreeAccess::Pool(from).MappedBytes();
  Model model = Merged(Contents(into), Contents(from));
  into.Merge(std::move(from));
  EXPECT_EQ(TreeAccess::Pool(into).BlockCount(), blocks);
  EXPECT_EQ(TreeAccess::Pool(into).MappedBytes(), mapped);
  EXPECT_EQ(TreeAccess::Pool(from).BlockCount(), 0u);
  EXPECT_LT(into.Size(), strings); // the two overlapped
  for (size_t i = 0; i < 200000; ++i) {
    into.Tally("t" + std::to_string(i));
    model["t" + std::to_string(i)] = {1, 0};
  }
  EXPECT_GT(TreeAccess::Pool(into).BlockCount(), blocks);
  ExpectHolds(into, model);
  ExpectEmptyAndUsable(from, false);
}

} // namespace
