// The tree as an ordered container for standard code: iterators that hand
// out copies, reverse iteration, lookups by iterator, erasing ranges in
// place, deep copies, and misuse caught in builds with assertions. Each is
// held against a std::map with the tree's signed byte order, in both modes.
#include "TreeTestSupport.h"
#include "support/StringTreeCheck.h"
#include "tree/StringTreeSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Strings that share long beginnings, some longer than the 64 bytes and
// deeper than the 16 levels an iterator keeps inside, over every byte value
// but 0 and the newline (which would split the raw dump's lines).
Strings Workload() {
  std::mt19937 random(7);
  Strings texts = {"", "a", "ab", "abc", "\x80", "\xFF\x01", "in", "int"};
  std::string deep;
  for (int level = 0; level < 40; ++level) {
    deep += static_cast<char>('a' + level % 26);
    deep += "--";
    texts.push_back(deep); // each one a level below the one before
  }
  for (int i = 0; i < 1500; ++i) {
    std::string text(1 + random() % (i % 10 == 0 ? 90 : 12), 'x');
    for (char &c : text) {
      c = static_cast<char>(1 + random() % 255);
      c = c == '\n' ? 'n' : c;
    }
    texts.push_back(text);
  }
  return texts;
}

class Container : public testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    const Strings texts = Workload();
    for (size_t i = 0; i < texts.size(); ++i) {
      tree.Add(texts[i]);
      tree.SetValue(texts[i], static_cast<uint32_t>(i) + 1);
    }
    for (const std::string &text : texts) {
      model[text] = *tree.Value(text);
    }
  }
  // The order iteration must show: the model's with sorting on, the raw
  // dump's otherwise.
  Strings Order() const {
    if (GetParam()) {
      Strings keys;
      for (const auto &[text, value] : model) {
        keys.push_back(text);
      }
      return keys;
    }
    return SplitLines(RawDump(tree));
  }

  CStringTree tree{GetParam()};
  std::map<std::string, uint32_t, SignedLess> model;
};

Strings TextsOf(const std::vector<CStringTree::Entry> &entries) {
  Strings texts;
  for (const CStringTree::Entry &entry : entries) {
    texts.push_back(entry.text);
  }
  return texts;
}

TEST_P(Container, StandardIdiomsKeepWhatTheyRead) {
  const Strings order = Order();
  // Copies of every entry outlive the iterators that gave them.
  const std::vector<CStringTree::Entry> entries(tree.begin(), tree.end());
  EXPECT_EQ(TextsOf(entries), order);
  EXPECT_EQ(entries.front().value, model.at(order.front()));

  Strings backwards;
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    backwards.push_back((*it).text); // a std::string from a copy that went
  }
  EXPECT_EQ(backwards, Strings(order.rbegin(), order.rend()));
  EXPECT_EQ(tree.rbegin()->text, order.back());

  EXPECT_EQ((*std::prev(tree.end())).text, order.back());
  auto it = tree.begin();
  const CStringTree::Entry &first = *it++; // bound to a copy
  EXPECT_EQ(first.text, order[0]);
  EXPECT_EQ(it.Text(), order[1]);
  {
    // What *it reads holds its own text, short or long, in copies and
    // assignments too, after the iterators that gave it have gone.
    std::vector<CStringTree::EntryRef> kept;
    for (auto step = tree.begin(); step != tree.end();) {
      kept.push_back(*step++);
    }
    CStringTree::EntryRef swapped = kept.front();
    for (size_t i = 0; i < kept.size(); ++i) {
      ASSERT_EQ(kept[i].text, order[i]) << i;
      swapped = kept[(i * 7) % kept.size()];
      ASSERT_EQ(swapped.text, order[(i * 7) % kept.size()]) << i;
    }
    const auto longest = std::max_element(
        kept.begin(), kept.end(), [](const auto &a, const auto &b) {
          return a.text.size() < b.text.size();
        });
    ASSERT_GT(longest->text.size(), 64u) << "the workload needs long texts";
    EXPECT_EQ(longest->count, 1);
    // The text reads as an Entry's std::string does, NUL-terminated.
    const std::string copied = longest->text;
    EXPECT_EQ(copied, std::string(longest->text.c_str()));
    EXPECT_EQ(std::string(kept.front().text.c_str()), order[0]);
    static_assert(std::is_nothrow_move_constructible_v<CStringTree::EntryRef>);
  }
  {
    // A text taken out of an arrow or an unpacked entry is a copy too,
    // safe to keep after the iterator and its proxy have gone.
    const auto text = std::prev(tree.end())->text;
    auto [firstText, firstCount, firstValue] = *tree.begin();
    std::ostringstream printed;
    printed << text;
    EXPECT_EQ(printed.str(), order.back());
    EXPECT_EQ(firstText, order[0]);
    EXPECT_EQ(firstValue, model.at(order[0]));
    EXPECT_EQ(firstCount, 1);
    EXPECT_EQ(*tree.begin(), *tree.begin());
    EXPECT_EQ(CStringTree::Entry(*tree.begin()), entries.front());
  }
  EXPECT_EQ(static_cast<size_t>(std::distance(tree.begin(), tree.end())),
            order.size());
  EXPECT_EQ(std::next(tree.begin(), 5).Text(), order[5]);
  const std::string &wanted = order[order.size() / 2];
  const auto found =
      std::find_if(tree.begin(), tree.end(), [&](const CStringTree::Entry &e) {
        return e.text == wanted;
      });
  ASSERT_NE(found, tree.end());
  EXPECT_EQ(found.Count(), 1);
  EXPECT_EQ(found.Value(), model.at(wanted));
}

TEST_P(Container, StepsBackAndForthAgree) {
  const Strings order = Order();
  auto it = tree.end();
  for (size_t i = order.size(); i-- > 0;) {
    --it;
    ASSERT_EQ(it.Text(), order[i]) << i;
    auto next = it;
    ++next;
    if (i + 1 < order.size()) {
      ASSERT_EQ(next.Text(), order[i + 1]);
    } else {
      ASSERT_EQ(next, tree.end());
    }
  }
  EXPECT_EQ(it, tree.begin());
}

// A reverse iterator made at every place answers as a std::reverse_iterator
// made there: what it reads, its base(), whether it is rend(), and a step
// each way (from rend() to the first string too).
template <typename Trie> void ExpectReverseAsStandard(const Trie &trie) {
  using Reverse = typename Trie::const_reverse_iterator;
  using Standard = std::reverse_iterator<typename Trie::const_iterator>;
  for (auto at = trie.begin();; ++at) {
    const Reverse mine(at);
    const Standard theirs(at);
    ASSERT_EQ(mine.base(), at);
    ASSERT_EQ(mine == trie.rend(), at == trie.begin());
    if (at != trie.begin()) {
      ASSERT_EQ(*mine, *theirs);
      ASSERT_EQ(mine.Text(), theirs->text);
      ASSERT_EQ(mine.Count(), theirs->count);
      ASSERT_EQ(mine.Value(), theirs->value);
      Reverse on = mine;
      ASSERT_EQ(++on, Reverse(std::prev(at)));
    }
    if (at == trie.end()) {
      ASSERT_EQ(mine, trie.rbegin());
      return;
    }
    Reverse back = mine;
    ASSERT_EQ(*--back, *at);
  }
}

TEST_P(Container, ReverseIteratorsAnswerAsStandardOnes) {
  ExpectReverseAsStandard(tree);
  const TempDir dir;
  const std::string path = (dir.Path() / "t.tree").string();
  tree.Save(path.c_str());
  ExpectReverseAsStandard(CStringTreeSnapshot::Open(path.c_str()));
  const CStringTree empty;
  EXPECT_EQ(empty.rbegin(), empty.rend());
  EXPECT_EQ(empty.rend().base(), empty.end());
}

TEST_P(Container, LocateContainsAndValuesByIterator) {
  for (const auto &[text, value] : model) {
    const auto it = tree.Locate(text);
    ASSERT_NE(it, tree.end()) << text;
    EXPECT_EQ(it.Text(), text);
    EXPECT_EQ(it.Value(), value);
    EXPECT_TRUE(tree.Contains(text));
    EXPECT_TRUE(tree.SetValue(it, value * 2));
    EXPECT_EQ(tree.Value(text), value * 2);
  }
  EXPECT_EQ(tree.Locate("ab\x01"), tree.end());
  EXPECT_FALSE(tree.Contains("ab\x01"));
  EXPECT_FALSE(tree.Contains("AB"));
  EXPECT_TRUE(tree.Contains("AB", false));
  EXPECT_FALSE(tree.SetValue(tree.end(), 1));
  EXPECT_FALSE(tree.Empty());
  EXPECT_TRUE(CStringTree(GetParam()).Empty());
}

TEST_P(Container, PrefixMatchesAndEntryVisitorsCarryValues) {
  const CStringTree::PrefixMatch match = tree.LongestPrefixOf("intact");
  EXPECT_EQ(match.length, 3u);
  EXPECT_EQ(match.value, model.at("int"));
  Strings visited;
  tree.ForEachWithPrefix("a", [&](const CStringTree::Entry &entry) {
    EXPECT_EQ(entry.value, model.at(entry.text));
    visited.push_back(entry.text);
    return true;
  });
  Strings expected;
  tree.ForEachWithPrefix("a", [&](const char *text, size_t length, int32_t) {
    expected.emplace_back(text, length);
    return true;
  });
  EXPECT_EQ(visited, expected);
  EXPECT_GE(visited.size(), 3u);
}

// Every other string goes through the iterator that Erase returns; the tree
// must end as one built without them.
TEST_P(Container, EraseInALoopLeavesTheOthers) {
  CStringTree without(GetParam());
  bool erase = true;
  for (auto it = tree.begin(); it != tree.end(); erase = !erase) {
    if (erase) {
      const std::string text(it.Text());
      it = tree.Erase(it);
      model.erase(text);
    } else {
      ++it;
    }
  }
  for (const auto &[text, value] : model) {
    without.Add(text);
  }
  EXPECT_EQ(CheckInvariants(tree), "");
  EXPECT_EQ(tree.Size(), model.size());
  for (const auto &[text, value] : model) {
    EXPECT_EQ(tree.Value(text), value) << text;
  }
  if (GetParam()) {
    EXPECT_EQ(TreeViewLines(tree), TreeViewLines(without));
  }
}

TEST_P(Container, EraseOfARange) {
  const Strings order = Order();
  const size_t from = order.size() / 4, to = order.size() / 2;
  const auto first = tree.Locate(order[from]);
  const auto last = tree.Locate(order[to]);
  const auto after = tree.Erase(first, last);
  ASSERT_NE(after, tree.end());
  EXPECT_EQ(after.Text(), order[to]);
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(tree.Contains(order[i]), i < from || i >= to) << i;
  }
  EXPECT_EQ(tree.Size(), order.size() - (to - from));
  EXPECT_EQ(CheckInvariants(tree), "");

  EXPECT_EQ(tree.Erase(tree.Locate(order[to]), tree.end()), tree.end());
  EXPECT_EQ(tree.Size(), from);
  EXPECT_EQ(CheckInvariants(tree), "");
}

// A range is erased when its first string does not come after its last in
// the tree's order, and refused whole, in every build, when it does: each
// pair is tried both ways on a copy, among them strings on one path ("a",
// "ab", "abc"), a level apart at the bottom of the deep ones, and end().
TEST_P(Container, EraseOfAReversedRangeIsRefusedAndRemovesNothing) {
  const Strings order = Order();
  const size_t n = order.size();
  auto at = [&order](const std::string &text) {
    return static_cast<size_t>(std::find(order.begin(), order.end(), text) -
                               order.begin());
  };
  std::string deep;
  for (int level = 0; level < 40; ++level) {
    deep += static_cast<char>('a' + level % 26);
    deep += "--";
  }
  const std::pair<size_t, size_t> pairs[] = {
      {0, 1},
      {0, n},
      {n / 4, n / 2},
      {n - 1, n},
      {at("a"), at("ab")},
      {at("a"), at("abc")},
      {at("in"), at("int")},
      {at(deep.substr(0, deep.size() - 3)), at(deep)},
      {at("\x80"), at("\xFF\x01")},
  };
  for (const auto &[from, to] : pairs) {
    ASSERT_LE(to, n);
    for (const bool reversed : {false, true}) {
      CStringTree copy(tree);
      auto position = [&](size_t i) {
        return i < n ? copy.Locate(order[i]) : copy.end();
      };
      const size_t first = reversed ? to : from, last = reversed ? from : to;
      SCOPED_TRACE(std::to_string(first) + " to " + std::to_string(last));
      if (first <= last) {
        const auto after = copy.Erase(position(first), position(last));
        EXPECT_EQ(after, position(last));
        EXPECT_EQ(copy.Size(), n - (last - first));
      } else {
        EXPECT_THROW(copy.Erase(position(first), position(last)),
                     std::invalid_argument);
        EXPECT_EQ(RawDump(copy), RawDump(tree));
      }
      EXPECT_EQ(CheckInvariants(copy), "");
    }
  }
}

TEST_P(Container, CopiesAreEqualAndIndependent) {
  const CStringTree copy(tree);
  EXPECT_EQ(TreeViewLines(copy), TreeViewLines(tree));
  EXPECT_EQ(RawDump(copy), RawDump(tree));
  EXPECT_EQ(CheckInvariants(copy), "");
  EXPECT_EQ(copy.Size(), tree.Size());
  for (const auto &[text, value] : model) {
    EXPECT_EQ(copy.Value(text), value) << text;
  }

  CStringTree assigned(!GetParam());
  assigned.Add("gone");
  assigned = copy;
  EXPECT_EQ(RawDump(assigned), RawDump(tree));
  EXPECT_FALSE(assigned.Contains("gone"));
  const CStringTree &itself = assigned;
  assigned = itself; // assigning a tree to itself keeps it
  EXPECT_EQ(assigned.Size(), tree.Size());

  tree.Remove("abc");
  tree.Add("new");
  EXPECT_TRUE(copy.Contains("abc"));
  EXPECT_FALSE(copy.Contains("new"));
  EXPECT_EQ(CheckInvariants(copy), "");
  EXPECT_EQ(CheckInvariants(tree), "");
}

INSTANTIATE_TEST_SUITE_P(BothModes, Container, testing::Bool(),
                         [](const auto &info) {
                           return std::string(info.param ? "Sorted"
                                                         : "Unsorted");
                         });

// Erase refuses another tree's iterator in every build, changing neither
// tree, and takes end() as nothing to remove.
// Compact keeps every string, count, value and the list order (so the raw
// dump), and holds what a copy holds: the blocks that removals emptied go
// back.
TEST_P(Container, CompactKeepsEverythingAndGivesBackEmptiedBlocks) {
  CStringTree big(GetParam());
  std::mt19937 random(5);
  for (int i = 0; i < 30000; ++i) {
    big.Add("s" + std::to_string(random() % 100000));
    big.SetValue("s" + std::to_string(i), static_cast<uint32_t>(i));
  }
  for (auto it = big.begin(); it != big.end();) {
    it = random() % 10 != 0 ? big.Erase(it) : std::next(it);
  }
  const std::vector<std::string> lines = TreeViewLines(big);
  const std::string raw = RawDump(big);
  const CStringTree::MemoryUse before = big.Memory();
  const CStringTree::MemoryUse copied = CStringTree(big).Memory();
  big.Compact();
  EXPECT_EQ(TreeViewLines(big), lines);
  EXPECT_EQ(RawDump(big), raw);
  EXPECT_EQ(CheckInvariants(big), "");
  const CStringTree::MemoryUse after = big.Memory();
  EXPECT_EQ(after.blocks, copied.blocks);
  EXPECT_EQ(after.totalBytes, copied.totalBytes);
  EXPECT_LT(after.blocks, before.blocks);
  EXPECT_LT(after.totalBytes, before.totalBytes);
  EXPECT_EQ(big.Sorted(), GetParam());
  EXPECT_TRUE(big.Add("added after compacting"));
  EXPECT_EQ(CheckInvariants(big), "");
}

TEST(Misuse, EraseOfAnotherTreesIteratorOrOfEnd) {
  CStringTree a, b;
  AddAll(a, {"x", "y"});
  AddAll(b, {"x", "y"});
  EXPECT_THROW(a.Erase(b.begin()), std::invalid_argument);
  EXPECT_THROW(a.Erase(a.begin(), b.end()), std::invalid_argument);
  EXPECT_THROW(a.Erase(b.begin(), a.end()), std::invalid_argument);
  EXPECT_EQ(a.Erase(a.end()), a.end());
  for (const CStringTree *tree : {&a, &b}) {
    EXPECT_EQ(tree->Size(), 2u);
    EXPECT_EQ(CheckInvariants(*tree), "");
  }
}

#ifndef NDEBUG

TEST(MisuseDeathTest, ComparingAStaleIterator) {
  CStringTree tree;
  AddAll(tree, {"x", "y"});
  const auto it = tree.begin();
  tree.Add("z");
  EXPECT_DEATH((void)(it == tree.end()),
               "iterator compared after the tree changed");
}
#endif

} // namespace
