// MergeTreeFiles: the file of several tree files' union is, byte for byte,
// the file a tree holding that union saves; damaged, unsorted and missing
// inputs are refused before anything is written. And the merged view
// answers every question of a node view as the union's file does.
#include "FileTestSupport.h"
#include "SmallStack.h"
#include "TreeTestSupport.h"
#include "support/TreeAccess.h"
#include "tree/StringTreeSnapshot.h"
#include "tree/file/FileCheck.h"
#include "tree/file/MergedView.h"
#include "tree/file/SnapshotView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

using stringtree::MergeTreeFiles;
using Rows = std::vector<Row>; // text, count, value

CStringTree TreeOf(const Rows &rows, bool sorted = true) {
  CStringTree tree(sorted);
  for (const auto &[text, count, value] : rows) {
    for (int32_t i = 0; i < count; ++i) {
      tree.Add(text);
    }
    tree.SetValue(text, value);
  }
  return tree;
}

Rows RowsOf(const CStringTree &tree) {
  Rows rows;
  for (auto it = tree.begin(); it != tree.end(); ++it) {
    rows.push_back(RowAt(it));
  }
  return rows;
}

// The union through the public API: each input's strings in turn, counted
// again, each value set again, so the last input's stays.
CStringTree UnionOf(const std::vector<Rows> &inputs) {
  Rows all;
  for (const Rows &rows : inputs) {
    all.insert(all.end(), rows.begin(), rows.end());
  }
  return TreeOf(all);
}

std::string FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The input files of a merge, and its output, in a folder of their own.
struct Merge {
  TempDir dir;
  std::vector<std::string> inputs;

  std::string Path(const std::string &name) const {
    return (dir.Path() / name).string();
  }
  std::string Out() const { return Path("out.tree"); }
  void AddFile(const std::string &bytes) {
    inputs.push_back(Path("in" + std::to_string(inputs.size()) + ".tree"));
    WriteFile(inputs.back(), bytes);
  }
  void AddTree(const CStringTree &tree) { AddFile(SavedBytes(tree)); }
  void Run() const { MergeTreeFiles(inputs, Out().c_str()); }
  // What the folder holds, by name.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.Path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Merges the inputs' files and compares the result with the saved union's
// file, as cmp would.
void ExpectMergedAsTheUnion(const std::vector<Rows> &inputs) {
  Merge merge;
  for (const Rows &rows : inputs) {
    merge.AddTree(TreeOf(rows));
  }
  merge.Run();
  const std::string expected = merge.Path("union.tree");
  UnionOf(inputs).Save(expected.c_str());
  EXPECT_EQ(FileBytes(merge.Out()), FileBytes(expected));
}

struct MergeCase {
  const char *name;
  std::vector<Rows> inputs;
};

const std::vector<MergeCase> kMerges = {
    {"overlapping",
     {{{"tea", 1, 0}, {"ten", 2, 0}, {"to", 1, 0}},
      {{"tea", 3, 0}, {"inn", 1, 0}, {"to", 1, 0}, {"tone", 1, 0}}}},
    {"disjoint",
     {{{"apple", 1, 0}, {"avocado", 1, 0}},
      {{"zebra", 1, 0}, {"zoo", 2, 0}},
      {{"mango", 1, 0}}}},
    {"labels that split at different places",
     {{{"abcdef", 1, 0}},
      {{"abcxyz", 1, 0}, {"abc", 1, 0}},
      {{"ab", 1, 0}, {"abcdeg", 1, 0}, {"abcdefgh", 1, 0}}}},
    {"one input's label runs past another's",
     {{{"abcdefgh", 1, 0}}, {{"abcd", 1, 0}}, {{"abcdefghij", 1, 0}}}},
    {"a leaf in one input, a branch in another",
     {{{"ab", 1, 0}, {"ac", 1, 0}}, {{"a", 2, 0}}, {{"abc", 1, 0}}}},
    {"the empty string",
     {{{"", 1, 3}, {"a", 1, 0}}, {{"", 2, 4}}, {{"b", 1, 0}}}},
    {"only the empty string", {{{"", 1, 0}}, {{"", 1, 0}}}},
    {"empty inputs", {{}, {{"x", 1, 0}, {"xy", 1, 0}}, {}}},
    {"every input empty", {{}, {}}},
    {"one input", {{{"one", 1, 0}, {"two", 2, 7}, {"three", 1, 0}}}},
    {"the same input twice",
     {{{"in", 1, 1}, {"inn", 2, 0}, {"int", 1, 0}},
      {{"in", 1, 1}, {"inn", 2, 0}, {"int", 1, 0}}}},
    {"bytes above 0x7F",
     {{{"\x80"
        "a",
        1, 0},
       {"\xff", 1, 0},
       {"a", 1, 0}},
      {{"\x7f", 1, 0},
       {"\x80"
        "b",
        1, 0},
       {"\xff"
        "z",
        1, 0}}}},
    {"values, the last input's",
     {{{"a", 1, 10}, {"b", 1, 20}, {"c", 1, 30}},
      {{"a", 1, 11}},
      {{"b", 1, 0}}}},
    {"tails pooled across inputs",
     {{{"a/read.me", 1, 0}, {"c/read.me", 1, 0}},
      {{"b/read.me", 1, 0}, {"d/read.me/x", 1, 0}}}},
};

TEST(MergeTreeFiles, WritesTheFileOfTheUnion) {
  for (const MergeCase &c : kMerges) {
    SCOPED_TRACE(c.name);
    ExpectMergedAsTheUnion(c.inputs);
  }
}

// Strings over a small alphabet, so that labels part at many places, spread
// over three inputs with overlaps, random counts and values.
TEST(MergeTreeFiles, WritesTheFileOfTheUnionOfRandomInputs) {
  for (const uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<Rows> inputs(3);
    for (int i = 0; i < 3000; ++i) {
      std::string text(random() % 14, ' ');
      for (char &c : text) {
        c = "abc\xe9"[random() % 4];
      }
      Rows &rows = inputs[random() % 3];
      rows.push_back(Row(text, 1 + static_cast<int32_t>(random() % 3),
                         random() % 4 == 0 ? random() : 0));
    }
    ExpectMergedAsTheUnion(inputs);
  }
}

// Each tree of kTrees split over three inputs, a string in one or two of
// them, its count split and its value the last holder's (the other holder
// has another one): the merge gives back the tree's own file.
TEST(MergeTreeFiles, SplitTreesMergeBackToTheirFile) {
  for (const TreeCase &c : kTrees) {
    SCOPED_TRACE(c.name);
    CStringTree whole;
    c.fill(whole);
    std::vector<Rows> parts(3);
    size_t i = 0;
    for (const auto &[text, count, value] : RowsOf(whole)) {
      const size_t first = i % 3, second = (i + 1) % 3;
      if (i++ % 2 == 0 && count >= 2) {
        parts[first].push_back(Row(text, 1, value + 1));
        parts[second].push_back(Row(text, count - 1, value));
        if (second < first) { // the value is the later input's
          std::swap(std::get<2>(parts[first].back()),
                    std::get<2>(parts[second].back()));
        }
      } else {
        parts[first].push_back(Row(text, count, value));
      }
    }
    Merge merge;
    for (const Rows &rows : parts) {
      merge.AddTree(TreeOf(rows));
    }
    merge.Run();
    EXPECT_EQ(FileBytes(merge.Out()), SavedBytes(whole));
  }
}

TEST(MergeTreeFiles, AddsCountsAndTakesTheLastInputsValue) {
  Merge merge;
  merge.AddTree(TreeOf({{"a", 2, 10}, {"ab", 1, 5}, {"b", 1, 20}}));
  merge.AddTree(TreeOf({{"a", 3, 0}, {"ab", 1, 6}}));
  merge.AddTree(TreeOf({{"b", 4, 21}, {"c", 1, 0}}));
  merge.Run();
  const CStringTreeSnapshot merged =
      CStringTreeSnapshot::Open(merge.Out().c_str());
  merged.Verify();
  EXPECT_EQ(
      Walk(merged),
      Walk(TreeOf({{"a", 5, 0}, {"ab", 2, 6}, {"b", 5, 21}, {"c", 1, 0}})));
}

TEST(MergeTreeFiles, CountsStopAtTheLargestInt32) {
  // "a" an end marker and "b" a leaf in each input.
  const auto big = [](int32_t count) {
    CStringTree tree = TreeOf({{"a", 1, 0}, {"ab", 1, 0}, {"b", 1, 0}});
    for (const char *text : {"a", "b"}) {
      const_cast<CStringTreeNode *>(TreeAccess::Terminal(tree.Locate(text)))
          ->count = count;
    }
    return tree;
  };
  Merge merge;
  merge.AddTree(big(INT32_MAX - 1));
  merge.AddTree(big(INT32_MAX - 1));
  merge.AddTree(big(3));
  merge.Run();
  const CStringTreeSnapshot merged =
      CStringTreeSnapshot::Open(merge.Out().c_str());
  EXPECT_EQ(merged.Find("a"), INT32_MAX);
  EXPECT_EQ(merged.Find("b"), INT32_MAX);
  EXPECT_EQ(merged.Find("ab"), 3);
  CStringTree expected = big(INT32_MAX);
  expected.Add("ab");
  expected.Add("ab");
  EXPECT_EQ(FileBytes(merge.Out()), SavedBytes(expected));
}

// Files of versions 1 and 2, as older libraries wrote them, merge with a
// current one into a current file.
TEST(MergeTreeFiles, ReadsOlderFileVersions) {
  const std::vector<Rows> inputs = {
      {{"tea", 1, 1}, {"ten", 2, 0}, {"x/read.me", 1, 0}},
      {{"tea", 1, 2}, {"inn", 3, 0}, {"y/read.me", 1, 0}},
      {{"to", 1, 0}, {"tea", 2, 0}}};
  Merge merge;
  merge.AddFile(TreeAccess::FileWithoutBounds(TreeOf(inputs[0])));
  merge.AddFile(TreeAccess::FileOfVersion2(TreeOf(inputs[1])));
  merge.AddTree(TreeOf(inputs[2]));
  merge.Run();
  EXPECT_EQ(FileBytes(merge.Out()), SavedBytes(UnionOf(inputs)));
  EXPECT_EQ(CStringTreeSnapshot::Open(merge.Out().c_str()).Describe().major, 3);
}

// "a", "aa", ... 20,000 levels deep, the odd lengths in one input and the
// even ones in the other, merged on a thread with a 128 KB stack.
TEST(MergeTreeFiles, DeepTreesOnASmallStack) {
  constexpr size_t kDepth = 20000;
  const std::string as(kDepth, 'a');
  CStringTree odd, even, whole;
  for (size_t k = 1; k <= kDepth; ++k) {
    const std::string_view text(as.data(), k);
    (k % 2 != 0 ? odd : even).Add(text);
    whole.Add(text);
  }
  Merge merge;
  merge.AddTree(odd);
  merge.AddTree(even);
  RunOnSmallStack([&] { merge.Run(); });
  EXPECT_EQ(FileBytes(merge.Out()), SavedBytes(whole));
}

// Strings of a megabyte whose labels part near their ends, at another
// place in each input.
TEST(MergeTreeFiles, MegabyteStrings) {
  const std::string x(1 << 20, 'x');
  ExpectMergedAsTheUnion({{{x, 1, 0}, {x + "a", 1, 0}},
                          {{x.substr(1) + "y", 1, 0}, {x + "ab", 2, 0}},
                          {{x, 1, 9}, {x.substr(7), 1, 0}}});
}

// Each damaged file of kDamage as the second input: refused with its fault
// before anything is written; an OUT that was there stays as it was, and
// no new file is left beside it.
TEST(MergeTreeFiles, RefusesADamagedInputAndWritesNothing) {
  for (const Damage &damage : kDamage) {
    SCOPED_TRACE(damage.name);
    Merge merge;
    merge.AddTree(TreeOf({{"xab", 1, 0}}));
    std::string bytes = VictimFile(damage.victim);
    damage.harm(bytes);
    merge.AddFile(bytes);
    WriteFile(merge.Out(), "old");
    const std::string message = FormatErrorOf([&] { merge.Run(); });
    EXPECT_EQ(message.rfind(merge.inputs[1] + ": tree file: ", 0), 0u)
        << message;
    EXPECT_NE(message.find(damage.message), std::string::npos) << message;
    EXPECT_EQ(FileBytes(merge.Out()), "old");
    EXPECT_EQ(merge.Names(),
              (std::vector<std::string>{"in0.tree", "in1.tree", "out.tree"}));
  }
}

// Whether run throws std::invalid_argument whose message holds `holds`.
template <typename Run> bool RefusedWith(const std::string &holds, Run &&run) {
  try {
    run();
  } catch (const std::invalid_argument &e) {
    return std::string(e.what()).find(holds) != std::string::npos;
  }
  return false;
}

TEST(MergeTreeFiles, RefusesAnUnsortedInput) {
  const Rows rows = {{"b", 1, 0}, {"a", 1, 0}};
  for (const std::vector<bool> &sorted :
       {std::vector<bool>{true, false}, {false, true}, {false, false}}) {
    Merge merge;
    for (const bool s : sorted) {
      merge.AddTree(TreeOf(rows, s));
    }
    const size_t unsorted = sorted[0] ? 1 : 0;
    EXPECT_TRUE(RefusedWith(merge.inputs[unsorted] +
                                ": saved with sorting off; only sorted tree "
                                "files merge",
                            [&] { merge.Run(); }));
    EXPECT_FALSE(std::filesystem::exists(merge.Out()));
  }
}

TEST(MergeTreeFiles, RefusesNoInputNoOutputAndAMissingInput) {
  Merge merge;
  EXPECT_TRUE(RefusedWith("no input file", [&] { merge.Run(); }));
  merge.AddTree(TreeOf({{"a", 1, 0}}));
  EXPECT_TRUE(RefusedWith("no output path",
                          [&] { MergeTreeFiles(merge.inputs, nullptr); }));
  merge.inputs.push_back(merge.Path("missing.tree"));
  EXPECT_THROW(merge.Run(), std::system_error);
  EXPECT_FALSE(std::filesystem::exists(merge.Out()));
}

// The output replaces a file as a save does, so it may be an input.
TEST(MergeTreeFiles, OutputMayBeAnInput) {
  const std::vector<Rows> inputs = {{{"a", 1, 0}, {"b", 1, 0}},
                                    {{"b", 1, 0}, {"c", 1, 0}}};
  Merge merge;
  merge.AddTree(TreeOf(inputs[0]));
  merge.AddTree(TreeOf(inputs[1]));
  MergeTreeFiles(merge.inputs, merge.inputs[0].c_str());
  EXPECT_EQ(FileBytes(merge.inputs[0]), SavedBytes(UnionOf(inputs)));
}

// The merged view against the view of the union's file, node by node: the
// same labels, shapes, counts and values, lists the same both ways, each
// byte's child and candidates, FirstNotBelow, index capacities, and bounds
// at least the exact ones.
TEST(MergedView, AnswersAsTheViewOfTheUnionsFile) {
  using stringtree::detail::MergedView;
  using stringtree::detail::SnapshotView;
  std::mt19937 random(11);
  std::vector<Rows> inputs(3);
  for (int i = 0; i < 1500; ++i) {
    std::string text(random() % 6, ' ');
    for (char &c : text) {
      c = "aAbB\x80"[random() % 5];
    }
    inputs[random() % 3].push_back(
        Row(text, 1 + static_cast<int32_t>(random() % 4), random() % 100));
  }
  for (int b = 1; b < 256; b += 3) { // a wide list, indexed in a tree
    inputs[b % 3].push_back(Row(std::string{'w', static_cast<char>(b)}, 1, 0));
  }
  Merge merge;
  for (const Rows &rows : inputs) {
    merge.AddTree(TreeOf(rows));
  }
  const std::string unionPath = merge.Path("union.tree");
  UnionOf(inputs).Save(unionPath.c_str());
  // Both views need their files' bytes and layouts, as the snapshot holds
  // them: read the files whole and check their headers.
  std::vector<std::string> files;
  for (const std::string &path : merge.inputs) {
    files.push_back(FileBytes(path));
  }
  files.push_back(FileBytes(unionPath));
  std::vector<stringtree::detail::SnapshotLayout> layouts;
  for (const std::string &f : files) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(f.data());
    layouts.push_back(stringtree::detail::CheckHeader(bytes, f.size()));
  }
  std::vector<stringtree::detail::MergeInput> mapped;
  for (size_t k = 0; k < inputs.size(); ++k) {
    mapped.push_back({reinterpret_cast<const unsigned char *>(files[k].data()),
                      0, &layouts[k]});
  }
  const MergedView merged(mapped.data(), mapped.size());
  const SnapshotView whole(
      reinterpret_cast<const unsigned char *>(files.back().data()),
      layouts.back());
  EXPECT_TRUE(merged.HasBounds());

  const auto label = [](const auto &view, const auto &node) {
    std::string text;
    if (const auto l = view.Label(node)) {
      AppendLabel(text, l);
      EXPECT_EQ(l[text.size()], '\0');
      EXPECT_EQ(l[text.size() - 1], text.back());
    }
    return text;
  };
  // A node's answers, to hold one view's against the other's.
  const auto facts = [&](const auto &view, const auto &node) {
    std::ostringstream out;
    out << label(view, node) << (view.HasChildren(node) ? " branch" : " ");
    if (!view.HasChildren(node)) {
      out << view.Count(node) << ':' << view.Value(node);
    }
    return out.str();
  };
  std::vector<std::pair<SnapshotView::Node, MergedView::Node>> stack = {
      {whole.Root(), merged.Root()}};
  while (!stack.empty()) {
    const auto [w, m] = stack.back();
    stack.pop_back();
    ASSERT_EQ(facts(merged, m), facts(whole, w));
    if (m.kind != MergedView::Node::kRoot && merged.HasChildren(m)) {
      EXPECT_GE(merged.CountBound(m), whole.CountBound(w));
      EXPECT_GE(merged.ValueBound(m), whole.ValueBound(w));
      EXPECT_EQ(merged.IndexCapacity(m, 4), whole.IndexCapacity(w, 4));
    }
    std::vector<std::string> forward, backward, wanted;
    for (auto c = whole.First(w); c; c = whole.Next(w, c)) {
      wanted.push_back(facts(whole, c));
    }
    for (auto c = merged.Last(m); c; c = merged.Previous(m, c)) {
      backward.insert(backward.begin(), facts(merged, c));
    }
    auto c = whole.First(w);
    for (auto d = merged.First(m); d; d = merged.Next(m, d)) {
      forward.push_back(facts(merged, d));
      if (c && merged.HasChildren(d)) {
        stack.push_back({c, d});
      }
      c = c ? whole.Next(w, c) : c;
    }
    EXPECT_EQ(forward, wanted);
    EXPECT_EQ(backward, wanted);
    for (int b = -128; b < 128; ++b) {
      const char byte = static_cast<char>(b);
      const auto one = merged.Child(m, byte);
      const auto other = whole.Child(w, byte);
      ASSERT_EQ(static_cast<bool>(one), static_cast<bool>(other)) << b;
      if (one) {
        EXPECT_EQ(facts(merged, one), facts(whole, other));
      }
      const auto notBelow = merged.FirstNotBelow(m, byte);
      const auto wholeNotBelow = whole.FirstNotBelow(w, byte);
      EXPECT_EQ(notBelow ? facts(merged, notBelow) : "none",
                wholeNotBelow ? facts(whole, wholeNotBelow) : "none");
      auto some = merged.Candidates(m, byte, false);
      auto all = whole.Candidates(w, byte, false);
      MergedView::Node x = some.Next();
      SnapshotView::Node y = all.Next();
      for (; x || y; x = some.Next(), y = all.Next()) {
        ASSERT_TRUE(x && y);
        EXPECT_EQ(facts(merged, x), facts(whole, y));
      }
    }
  }
}

} // namespace
