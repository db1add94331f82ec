// The contract CStringTree and CStringTreeSnapshot share, held on both: a
// read of end() throws, an empty one answers as the other, a text with a
// NUL byte is refused by the same calls with the class named; and the
// tree's iterator calls refuse another tree's iterator.
#include "TreeTestSupport.h"
#include "support/StringTreeCheck.h"
#include "tree/StringTreeSnapshot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

const std::vector<std::string> kWords = {
    "", "a", "apricot", "apple", "Apple", "banana", "tree", "tree/top"};

// The snapshot of what tree saves, through a file in dir.
CStringTreeSnapshot SnapshotOf(const CStringTree &tree, const TempDir &dir,
                               const std::string &name) {
  const std::string path = (dir.Path() / name).string();
  tree.Save(path.c_str());
  return CStringTreeSnapshot::Open(path.c_str());
}

// What a call threw, "" when it threw nothing: the exception's type, and
// whether its message begins with the class's name.
template <typename Call>
std::string ThrownBy(Call &&call, const std::string &className) {
  const auto named = [&](const std::exception &e) {
    return std::string(e.what()).rfind(className + ": ", 0) == 0
               ? " naming " + className
               : " unnamed";
  };
  try {
    call();
  } catch (const std::out_of_range &e) {
    return "out_of_range" + named(e);
  } catch (const std::invalid_argument &e) {
    return "invalid_argument" + named(e);
  } catch (const std::logic_error &e) {
    return "logic_error" + named(e);
  }
  return "";
}

// --- Reading end().

// Every read of an iterator at the end, or of a prefix range's end, throws
// std::out_of_range naming the class, in every build.
template <typename Iterator>
void ExpectReadsThrow(const Iterator &it, const std::string &className) {
  const std::string expected = "out_of_range naming " + className;
  EXPECT_EQ(ThrownBy([&] { (void)*it; }, className), expected);
  EXPECT_EQ(ThrownBy([&] { (void)it->text; }, className), expected);
  EXPECT_EQ(ThrownBy([&] { (void)it.Text(); }, className), expected);
  EXPECT_EQ(ThrownBy([&] { (void)it.Count(); }, className), expected);
  EXPECT_EQ(ThrownBy([&] { (void)it.Value(); }, className), expected);
}

template <typename Tree>
void ExpectEveryEndReadThrows(const Tree &tree, const std::string &className) {
  const struct {
    const char *how;
    typename Tree::const_iterator it;
  } kEnds[] = {
      {"end()", tree.end()},
      {"Locate of a missing string", tree.Locate("apricots")},
      {"UpperBound past the last", tree.UpperBound("tree/top")},
      {"made by default", typename Tree::const_iterator()},
  };
  for (const auto &end : kEnds) {
    SCOPED_TRACE(end.how);
    ExpectReadsThrow(end.it, className);
  }
  SCOPED_TRACE("a prefix range's end");
  const auto range = tree.PrefixRange("a");
  ExpectReadsThrow(range.end(), className);
}

TEST(Contract, ReadingEndThrowsOutOfRangeOnBoth) {
  CStringTree tree;
  AddAll(tree, kWords);
  const TempDir dir;
  const CStringTreeSnapshot snapshot = SnapshotOf(tree, dir, "t.tree");
  ExpectEveryEndReadThrows(tree, "CStringTree");
  ExpectEveryEndReadThrows(snapshot, "CStringTreeSnapshot");
  // Where a string stands, the same reads answer.
  EXPECT_EQ(tree.Locate("apple")->text, "apple");
  EXPECT_EQ(snapshot.Locate("apple").Count(), 1);
}

// --- The empty tree and the empty snapshot.

// Every query's answer on a few texts, and what each throws, as one text.
template <typename Tree> std::string Answers(const Tree &tree) {
  std::ostringstream out;
  const std::string name =
      std::is_same_v<Tree, CStringTree> ? "CStringTree" : "CStringTreeSnapshot";
  const auto count = [](auto &&range) {
    size_t n = 0;
    for (auto it = range.begin(); it != range.end(); ++it) {
      ++n;
    }
    return n;
  };
  const auto visits = [&](auto &&walk) {
    size_t n = 0;
    const bool finished = walk([&n](const char *, size_t, int32_t) {
      ++n;
      return true;
    });
    return std::to_string(n) + (finished ? " finished" : " stopped");
  };
  out << "Size " << tree.Size() << " Empty " << tree.Empty() << " Sorted "
      << tree.Sorted() << " begin==end " << (tree.begin() == tree.end())
      << " rbegin==rend " << (tree.rbegin() == tree.rend()) << "\n";
  for (const std::string text : {"", "a", "A", "tree/top"}) {
    out << "[" << text << "] Find " << tree.Find(text) << " "
        << tree.Find(text, false) << " Contains " << tree.Contains(text)
        << " CountIgnoringCase " << tree.CountIgnoringCase(text) << " Value "
        << tree.Value(text).has_value() << " LongestPrefixOf "
        << tree.LongestPrefixOf(text).length << "/"
        << tree.LongestPrefixOf(text).count << " "
        << tree.LongestPrefixOf(text, false).count << " LongestSegmentPrefixOf "
        << tree.LongestSegmentPrefixOf(text, '/').count << " Locate==end "
        << (tree.Locate(text) == tree.end()) << " PrefixRange "
        << count(tree.PrefixRange(text)) << " "
        << count(tree.PrefixRange(text, false)) << " ForEachWithPrefix "
        << visits([&](auto visit) {
             return tree.ForEachWithPrefix(std::string_view(text), visit);
           })
        << " ForEachMatching "
        << visits([&](auto visit) { return tree.ForEachMatching("*", visit); })
        << " TopByCount " << tree.TopByCount(text, 3).size() << " TopByValue "
        << tree.TopByValue(text, 3).size() << " Near "
        << tree.Near(text, 2).size() << " CompleteNear "
        << tree.CompleteNear(text, 1, 3).size();
    for (const bool lower : {true, false}) {
      out << (lower ? " LowerBound " : " UpperBound ");
      const std::string thrown = ThrownBy(
          [&] {
            const auto it =
                lower ? tree.LowerBound(text) : tree.UpperBound(text);
            out << (it == tree.end() ? "end" : "a string");
          },
          name);
      out << (thrown.empty() ? "" : thrown.substr(0, thrown.find(' ')));
    }
    out << "\n";
  }
  return out.str();
}

TEST(Contract, EmptyTreeAndEmptySnapshotAnswerAlike) {
  for (const bool sorting : {true, false}) {
    SCOPED_TRACE(sorting ? "sorting on" : "sorting off");
    const CStringTree empty(sorting);
    const std::string expected = Answers(empty);
    const TempDir dir;
    const CStringTreeSnapshot ofFile = SnapshotOf(empty, dir, "empty.tree");
    EXPECT_EQ(Answers(ofFile), expected) << "a snapshot of an empty file";
    // Moved from, a snapshot of strings is empty in its mode, as a tree is.
    CStringTree full(sorting);
    AddAll(full, kWords);
    CStringTreeSnapshot source = SnapshotOf(full, dir, "full.tree");
    CStringTreeSnapshot taken = std::move(source);
    EXPECT_EQ(Answers(source), expected) << "a snapshot moved from";
    CStringTreeSnapshot assigned = SnapshotOf(full, dir, "full.tree");
    assigned = std::move(taken);
    EXPECT_EQ(Answers(taken), expected) << "a snapshot moved from by assigning";
    CStringTree movedTree = std::move(full);
    EXPECT_EQ(Answers(full), expected) << "a tree moved from";
    EXPECT_EQ(Answers(movedTree), Answers(assigned));
  }
  // Made empty, both have sorting on.
  EXPECT_EQ(Answers(CStringTreeSnapshot()), Answers(CStringTree()));
}

// --- Texts with a NUL byte.

// Every call of both classes that takes a text refuses one with a NUL byte,
// naming its class, wherever the NUL stands: first, inside a stored label,
// right after a stored string (a leaf and a branch), past a string that
// begins with it, at the end. The lookups that check only on a miss are
// among them: a NUL never lets a text be found.
template <typename Tree>
void ExpectNulRefused(const Tree &tree, const std::string &className) {
  const auto ignore = [](const char *, size_t, int32_t) { return true; };
  const struct {
    const char *name;
    std::function<void(std::string_view)> run;
  } kCalls[] = {
      {"Find", [&](std::string_view t) { (void)tree.Find(t); }},
      {"Find caseless", [&](std::string_view t) { (void)tree.Find(t, false); }},
      {"Contains", [&](std::string_view t) { (void)tree.Contains(t); }},
      {"CountIgnoringCase",
       [&](std::string_view t) { (void)tree.CountIgnoringCase(t); }},
      {"Value", [&](std::string_view t) { (void)tree.Value(t); }},
      {"Locate", [&](std::string_view t) { (void)tree.Locate(t); }},
      {"LongestPrefixOf",
       [&](std::string_view t) { (void)tree.LongestPrefixOf(t); }},
      {"LongestPrefixOf caseless",
       [&](std::string_view t) { (void)tree.LongestPrefixOf(t, false); }},
      {"LongestSegmentPrefixOf",
       [&](std::string_view t) { (void)tree.LongestSegmentPrefixOf(t, '/'); }},
      {"LowerBound", [&](std::string_view t) { (void)tree.LowerBound(t); }},
      {"UpperBound", [&](std::string_view t) { (void)tree.UpperBound(t); }},
      {"PrefixRange", [&](std::string_view t) { (void)tree.PrefixRange(t); }},
      {"ForEachWithPrefix",
       [&](std::string_view t) { tree.ForEachWithPrefix(t, ignore); }},
      {"ForEachMatching",
       [&](std::string_view t) { tree.ForEachMatching(t, ignore); }},
      {"TopByCount", [&](std::string_view t) { (void)tree.TopByCount(t, 2); }},
      {"TopByValue", [&](std::string_view t) { (void)tree.TopByValue(t, 2); }},
      {"Near", [&](std::string_view t) { (void)tree.Near(t, 1); }},
      {"CompleteNear",
       [&](std::string_view t) { (void)tree.CompleteNear(t, 1, 2); }},
  };
  for (const std::string_view withNul :
       {std::string_view("\0", 1), std::string_view("ap\0ple", 6),
        std::string_view("apple\0", 6), std::string_view("a\0", 2),
        std::string_view("tree\0/top", 9), std::string_view("banana\0x", 8)}) {
    for (const auto &call : kCalls) {
      EXPECT_EQ(ThrownBy([&] { call.run(withNul); }, className),
                "invalid_argument naming " + className)
          << call.name << " of "
          << testing::PrintToString(std::string(withNul));
    }
  }
}

TEST(Contract, NulBytesAreRefusedByTheSameCallsOfBoth) {
  CStringTree tree;
  AddAll(tree, kWords);
  const TempDir dir;
  const CStringTreeSnapshot snapshot = SnapshotOf(tree, dir, "t.tree");
  ExpectNulRefused(tree, "CStringTree");
  ExpectNulRefused(snapshot, "CStringTreeSnapshot");
  // Cut before the NUL, the same texts are found.
  EXPECT_EQ(tree.Find(std::string_view("apple\0", 5)), 1);
  EXPECT_EQ(snapshot.Value(std::string_view("banana\0x", 6)), 0u);
  const CStringTree empty;
  ExpectNulRefused(empty, "CStringTree");
  ExpectNulRefused(CStringTreeSnapshot(), "CStringTreeSnapshot");
}

// --- Iterators of another tree.

// SetValue at an iterator, as Erase, refuses one of another tree (or of
// none) in every build: it would write that tree's node without raising
// the bounds above it, and that tree's ranked lookups would miss it.
TEST(Contract, SetValueRefusesAnotherTreesIterator) {
  CStringTree a, b;
  for (CStringTree *tree : {&a, &b}) {
    AddAll(*tree, {"apricot", "apple", "banana"});
    tree->SetValue("banana", 7);
  }
  const CStringTree::const_iterator kForeign[] = {
      b.Locate("apricot"), b.begin(), b.end(), CStringTree::const_iterator()};
  for (const auto &it : kForeign) {
    try {
      a.SetValue(it, 99);
      ADD_FAILURE() << "another tree's iterator was taken";
    } catch (const std::invalid_argument &e) {
      EXPECT_EQ(std::string(e.what()),
                "CStringTree::SetValue: an iterator of another tree");
    }
  }
  for (const CStringTree *tree : {&a, &b}) {
    EXPECT_EQ(tree->Value("apricot"), 0u);
    ASSERT_EQ(tree->TopByValue("", 1).size(), 1u);
    EXPECT_EQ(tree->TopByValue("", 1)[0].text, "banana");
    EXPECT_EQ(CheckInvariants(*tree), "");
  }
  // Its own iterator sets the value, and raises the bounds above it.
  EXPECT_TRUE(b.SetValue(b.Locate("apricot"), 99));
  EXPECT_EQ(b.TopByValue("", 1)[0].text, "apricot");
  EXPECT_FALSE(b.SetValue(b.end(), 5));
  EXPECT_EQ(CheckInvariants(b), "");
}

} // namespace
