// The format's layout: a saved tree, loaded again or mapped, answers every
// query as the tree did and saves to the same bytes; files of versions 1 to
// 3 laid out byte by byte; what the header and the sections hold.
#include "FileTestSupport.h"
#include "TreeTestSupport.h"
#include "support/StringTreeCheck.h"
#include "support/TreeAccess.h"
#include "tree/StringTreeSnapshot.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

std::string DumpTreeText(const CStringTree &tree) {
  std::ostringstream out;
  tree.DumpTree(out);
  return out.str();
}

// Texts to ask about: each stored string, its case flipped, its halves,
// itself extended, and strings that are not there.
Strings Probes(const CStringTree &tree) {
  Strings probes{"", "a", "A", "zz", "\x80", "\xff\xfe"};
  for (const CStringTree::Entry &e : tree) {
    std::string flipped = e.text;
    for (char &c : flipped) {
      c = static_cast<char>(std::isupper(static_cast<unsigned char>(c))
                                ? std::tolower(static_cast<unsigned char>(c))
                                : std::toupper(static_cast<unsigned char>(c)));
    }
    probes.insert(
        probes.end(),
        {e.text, flipped, e.text.substr(0, e.text.size() / 2), e.text + "x"});
    if (probes.size() > 4000) {
      break;
    }
  }
  return probes;
}

template <typename Trie>
void ExpectSameAnswers(const CStringTree &tree, const Trie &other) {
  EXPECT_EQ(other.Size(), tree.Size());
  EXPECT_EQ(other.Sorted(), tree.Sorted());
  EXPECT_EQ(Walk(other), Walk(tree));
  for (const std::string &text : Probes(tree)) {
    ASSERT_EQ(Answers(other, text), Answers(tree, text)) << "text " << text;
  }
}

class RoundTrip : public testing::TestWithParam<std::tuple<size_t, bool>> {
protected:
  void SetUp() override {
    const auto [which, sorted] = GetParam();
    tree = CStringTree(sorted);
    kTrees[which].fill(tree);
    if (!sorted) { // a history that a replay would not give back
      tree.Remove("in");
      tree.Add("in");
    }
  }
  CStringTree tree;
};

TEST_P(RoundTrip, LoadedTreeAnswersAsTheSavedOne) {
  std::istringstream in(SavedBytes(tree));
  const CStringTree loaded = CStringTree::Load(in);
  EXPECT_EQ(CheckInvariants(loaded), "");
  EXPECT_EQ(DumpTreeText(loaded), DumpTreeText(tree));
  EXPECT_EQ(RawDump(loaded), RawDump(tree));
  ExpectSameAnswers(tree, loaded);
  EXPECT_EQ(SavedBytes(loaded), SavedBytes(tree)); // the same file again
}

// Files of the older versions, whose records are read through the file's
// node view, load to the same tree as the version 3 file.
TEST_P(RoundTrip, OlderFilesLoadToTheSameTree) {
  for (const std::string &bytes : {TreeAccess::FileWithoutBounds(tree),
                                   TreeAccess::FileOfVersion2(tree)}) {
    std::istringstream in(bytes);
    const CStringTree loaded = CStringTree::Load(in);
    EXPECT_EQ(CheckInvariants(loaded), "");
    EXPECT_EQ(DumpTreeText(loaded), DumpTreeText(tree));
    EXPECT_EQ(RawDump(loaded), RawDump(tree));
    EXPECT_EQ(Walk(loaded), Walk(tree));
  }
}

// A loaded list lies side by side in the pool: each node's next sibling is
// the record before it, unless the node is the first of its block.
TEST_P(RoundTrip, LoadedListsLieSideBySide) {
  std::istringstream in(SavedBytes(tree));
  const CStringTree loaded = CStringTree::Load(in);
  const auto firstOfBlock = [&](const CStringTreeNode *node) {
    for (const CStringTreeBlock *block = TreeAccess::BlockList(loaded);
         block != nullptr; block = block->next) {
      if (node == block->nodes) {
        return true;
      }
    }
    return false;
  };
  std::vector<std::string> apart; // the labels of nodes whose sibling is not
  TreeAccess::ForEachNode(loaded, [&](const CStringTreeNode *node, size_t) {
    if (node->next != nullptr && !firstOfBlock(node) &&
        node->next != node - 1) {
      const char *label = node->label.Text();
      apart.push_back(label != nullptr ? label : "<NULL>");
    }
  });
  EXPECT_EQ(apart, std::vector<std::string>());
}

TEST_P(RoundTrip, SnapshotAnswersAsTheTree) {
  const TempDir dir;
  const std::string path = (dir.Path() / "t.tree").string();
  tree.SaveSnapshot(path.c_str());
  const CStringTreeSnapshot mapped = CStringTreeSnapshot::Open(path.c_str());
  mapped.Verify();
  EXPECT_EQ(mapped.Bytes(), std::filesystem::file_size(path));
  ExpectSameAnswers(tree, mapped);
  // Loaded from the path, the tree is whole too.
  EXPECT_EQ(DumpTreeText(CStringTree::Load(path.c_str())), DumpTreeText(tree));
}

// A snapshot saved again is the file it was mapped from, byte for byte, to
// a stream and to a path, without a tree built in between.
TEST_P(RoundTrip, SnapshotSavedAgainIsTheSameFile) {
  const TempDir dir;
  const std::string path = (dir.Path() / "t.tree").string();
  const std::string again = (dir.Path() / "again.tree").string();
  tree.SaveSnapshot(path.c_str());
  const CStringTreeSnapshot mapped = CStringTreeSnapshot::Open(path.c_str());
  std::ostringstream out;
  mapped.Save(out);
  EXPECT_EQ(out.str(), SavedBytes(tree));
  mapped.Save(again.c_str());
  EXPECT_EQ(ReadFile(again), SavedBytes(tree));
}

INSTANTIATE_TEST_SUITE_P(
    Trees, RoundTrip,
    testing::Combine(testing::Range<size_t>(0, std::size(kTrees)),
                     testing::Bool()),
    [](const testing::TestParamInfo<RoundTrip::ParamType> &info) {
      std::string name = kTrees[std::get<0>(info.param)].name;
      for (char &c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name + (std::get<1>(info.param) ? "_sorted" : "_unsorted");
    });

TEST(FileLayout, TheVersion1SmallFileIsLaidOutAsItsTableSays) {
  const std::string f = Version1SmallFile();
  EXPECT_EQ(f.size(), kNodes + 17 + 16);
  EXPECT_EQ(f.substr(kNodes, 17), std::string("\x00\x01"
                                              "x"
                                              "\x01\x02"
                                              "abc"
                                              "\x06"
                                              "\x18\x01"
                                              "c"
                                              "\x01"
                                              "\x80\x01"
                                              "\x80\x02",
                                              17));
}

TEST(FileLayout, TheVersion2SmallFileIsLaidOutAsItsTableSays) {
  const std::string f = Version2SmallFile();
  EXPECT_EQ(Get(f, 8, 2), 2u);
  EXPECT_EQ(f.size(), kNodes + 20 + 16);
  EXPECT_EQ(f.substr(kNodes, 20), std::string("\x00\x01"
                                              "x"
                                              "\x02"
                                              "\x01\x02"
                                              "abc"
                                              "\x07\x02"
                                              "\x18\x01"
                                              "c"
                                              "\x01\x01"
                                              "\x80\x01"
                                              "\x80\x02",
                                              20));
}

TEST(FileLayout, TheVersion3SmallFileIsLaidOutAsFormatMdSays) {
  const std::string f = Version3SmallFile();
  EXPECT_EQ(Get(f, 8, 2), 3u);
  EXPECT_EQ(Get(f, 44, 4), 1u); // no label pool: no tail repeats
  EXPECT_EQ(f.size(), kNodes + 17 + 16);
  EXPECT_EQ(f.substr(kNodes, 17), std::string("\x01"
                                              "x"
                                              "\x02"
                                              "\x16"
                                              "abc"
                                              "\x06\x02"
                                              "\x41"
                                              "c"
                                              "\x01\x01"
                                              "\x80\x01"
                                              "\x80\x02",
                                              17));
}

TEST(FileLayout, ThePooledFileIsLaidOutAsFormatMdSays) {
  const std::string f = PooledFile();
  EXPECT_EQ(Get(f, 44, 4), 2u);
  EXPECT_EQ(Get(f, 56 + 32, 4), 2u); // labels
  EXPECT_EQ(Get(f, 56 + 32 + 8, 8), kPool);
  EXPECT_EQ(Get(f, 56 + 32 + 16, 8), 8u);
  EXPECT_EQ(f.size(), kPool + 8);
  EXPECT_EQ(f.substr(kPooledNodes, 7), std::string("\x02"
                                                   "ab"
                                                   "\xC8\x00"
                                                   "\xC8\x00",
                                                   7));
  EXPECT_EQ(f.substr(kPooledNodes + 7, 16), std::string(16, '\0'));
  EXPECT_EQ(f.substr(kPool), "/read.me");
}

// Which tails the label section holds, and in what order: those that pay
// for their references, the most often referred to first.
TEST(FileLayout, TheLabelSectionHoldsTheTailsThatPayMostReferredFirst) {
  struct Case {
    const char *name;
    std::vector<std::string> strings;
    std::string labels; // the label section; empty: none
  };
  const Case cases[] = {
      {"a tail seen once stays in its record", {"a/read.me", "b"}, ""},
      {"tails shorter than 4 bytes stay", {"a/xy", "b/xy", "c/xy"}, ""},
      {"a repeated tail is stored once",
       {"a/read.me", "b/read.me"},
       "/read.me"},
      {"the more often referred to first",
       {"1/read.me", "2/read.me", "3/write.me", "4/write.me", "5/write.me"},
       "/write.me/read.me"},
      {"a branch's tail too",
       {"a/docs/x", "a/docs/y", "b/docs/x", "b/docs/y"},
       "/docs/"},
  };
  for (const Case &c : cases) {
    CStringTree tree;
    for (const std::string &s : c.strings) {
      tree.Add(s);
    }
    const std::string f = SavedBytes(tree);
    const size_t sections = Get(f, 44, 4);
    const std::string labels = sections == 2 ? f.substr(Get(f, 56 + 32 + 8, 8),
                                                        Get(f, 56 + 32 + 16, 8))
                                             : "";
    EXPECT_EQ(labels, c.labels) << c.name;
    std::istringstream in(f);
    EXPECT_EQ(Walk(CStringTree::Load(in)), Walk(tree)) << c.name;
  }
}

TEST(FileLayout, CountsAndValuesAreLeftOutWhenTheySayNothing) {
  CStringTree plain, counted;
  for (const char *s : {"alpha", "beta", "gamma"}) {
    plain.Add(s);
    counted.Add(s);
  }
  counted.Add("beta");
  const CStringTreeSnapshot::Facts facts = [&] {
    const TempDir dir;
    const std::string path = (dir.Path() / "p.tree").string();
    plain.Save(path.c_str());
    return CStringTreeSnapshot::Open(path.c_str()).Describe();
  }();
  EXPECT_FALSE(facts.counts);
  EXPECT_FALSE(facts.values);
  EXPECT_EQ(facts.strings, 3u);
  EXPECT_LT(SavedBytes(plain).size(), SavedBytes(counted).size());
}

TEST(FileLayout, ANewerMinorVersionAndAnUnknownSectionAreRead) {
  std::string f = Version1SmallFile();
  Put(f, 10, 9, 2); // minor version 9
  // A second section of an unknown kind, after the padding.
  const std::string extra = "metadata";
  std::string table(32, '\0');
  Put(table, 0, 77, 4);
  Put(table, 8, f.size() + 32, 8);
  Put(table, 16, extra.size(), 8);
  f.insert(56 + 32, table);
  Put(f, 44, 2, 4);
  Put(f, 56 + 8, Get(f, 56 + 8, 8) + 32, 8); // the nodes moved by 32
  f += extra;
  Put(f, 16, f.size(), 8);
  Resum(f);
  std::istringstream in(f);
  const CStringTree loaded = CStringTree::Load(in);
  EXPECT_EQ(loaded.Find("xac"), 2);
  const TempDir dir;
  const std::string path = (dir.Path() / "m.tree").string();
  WriteFile(path, f);
  const CStringTreeSnapshot snapshot = CStringTreeSnapshot::Open(path.c_str());
  snapshot.Verify();
  const auto facts = snapshot.Describe();
  EXPECT_EQ(facts.minor, 9);
  ASSERT_EQ(facts.sections.size(), 2u);
  EXPECT_EQ(facts.sections[1].name, "unknown");
  EXPECT_EQ(snapshot.Find("xabc"), 1);
}

} // namespace
