// SpilledRuns: a tree spilled as runs at any sizes merges into the file the
// whole tree saves, byte for byte; runs leave no file behind; a tree that
// cannot be spilled is left as it was.
#include "tree/SpilledRuns.h"
#include "FileTestSupport.h"
#include "TreeTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

using stringtree::SpilledRuns;

std::string FileBytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t FilesIn(const std::filesystem::path &folder) {
  return static_cast<size_t>(
      std::distance(std::filesystem::directory_iterator(folder), {}));
}

// A text of words that repeat, share beginnings and have values: the empty
// string, long strings, bytes above 0x7F.
std::vector<std::string> Text(size_t n) {
  std::mt19937 random(7);
  std::vector<std::string> words = {"", std::string(300, 'x'),
                                    std::string(300, 'x') + "y", "\x80\xff"};
  for (size_t i = 0; words.size() < n; ++i) {
    std::string word;
    const size_t length = 1 + random() % 12;
    for (size_t k = 0; k < length; ++k) {
      word += static_cast<char>('a' + random() % (k < 2 ? 3 : 26));
    }
    words.push_back(word);
    if (i % 3 == 0) { // a repeat of an earlier word
      words.push_back(words[random() % words.size()]);
    }
  }
  return words;
}

// Adds the text to a tree, spilling it every `every` strings, and gives
// each tenth string a value.
void Fill(const std::vector<std::string> &text, size_t every, CStringTree &tree,
          SpilledRuns *runs) {
  for (size_t i = 0; i < text.size(); ++i) {
    tree.Add(text[i]);
    if (i % 10 == 0) {
      tree.SetValue(text[i], static_cast<uint32_t>(i));
    }
    if (runs != nullptr && (i + 1) % every == 0) {
      runs->Spill(tree);
      EXPECT_TRUE(tree.Empty());
    }
  }
}

struct SpillCase {
  const char *name;
  size_t strings, every;
};

const SpillCase kSpills[] = {
    {"a run a string", 200, 1},
    {"runs of a few", 500, 7},
    {"runs larger than the rest", 3000, 1000},
    {"one run and what is left", 1000, 900},
    {"no run but what is left", 100, 1000},
    // Enough records that the merge lets the runs' pages go several times.
    {"many records", 200000, 60000},
};

TEST(SpilledRuns, MergesIntoTheWholeTreesFile) {
  for (const SpillCase &c : kSpills) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> text = Text(c.strings);
    CStringTree whole;
    Fill(text, text.size() + 1, whole, nullptr);
    TempDir dir;
    SpilledRuns runs(dir.Path().string());
    CStringTree tree;
    Fill(text, c.every, tree, &runs);
    runs.Spill(tree);
    const std::filesystem::path out = dir.Path() / "out.tree";
    runs.Merge(out.c_str());
    EXPECT_EQ(FileBytes(out), SavedBytes(whole));
    std::ostringstream stream;
    runs.Merge(stream); // the runs stay: a second merge, to a stream
    EXPECT_EQ(stream.str(), SavedBytes(whole));
  }
}

TEST(SpilledRuns, LaterRunsValuesWinAndCountsAdd) {
  TempDir dir;
  SpilledRuns runs(dir.Path().string());
  CStringTree tree;
  tree.Assign("shared", 1);
  tree.Add("first");
  runs.Spill(tree);
  tree.Assign("shared", 2);
  tree.Add("shared");
  runs.Spill(tree);
  const std::filesystem::path out = dir.Path() / "out.tree";
  runs.Merge(out.c_str());
  const CStringTree merged = CStringTree::Load(out.c_str());
  EXPECT_EQ(merged.Find("shared"), 3);
  EXPECT_EQ(merged.Value("shared"), 2u);
  EXPECT_EQ(merged.Find("first"), 1);
  EXPECT_EQ(runs.Runs(), 2u);
}

TEST(SpilledRuns, NoRunGivesTheEmptyTreesFile) {
  TempDir dir;
  SpilledRuns runs(dir.Path().string());
  CStringTree empty;
  runs.Spill(empty); // writes no run
  EXPECT_EQ(runs.Runs(), 0u);
  EXPECT_EQ(runs.Bytes(), 0u);
  const std::filesystem::path out = dir.Path() / "out.tree";
  runs.Merge(out.c_str());
  EXPECT_EQ(FileBytes(out), SavedBytes(CStringTree(true)));
}

TEST(SpilledRuns, RunsLeaveNoFileBehind) {
  TempDir dir;
  {
    SpilledRuns runs(dir.Path().string());
    CStringTree tree;
    Fill(Text(2000), 500, tree, &runs);
    EXPECT_EQ(runs.Runs(), 4u);
    EXPECT_GT(runs.Bytes(), 0u);
    EXPECT_EQ(FilesIn(dir.Path()), 0u); // the runs have no names
    SpilledRuns moved(std::move(runs));
    EXPECT_EQ(moved.Runs(), 4u);
    EXPECT_EQ(runs.Runs(), 0u); // NOLINT(bugprone-use-after-move)
  }
  EXPECT_EQ(FilesIn(dir.Path()), 0u);
}

TEST(SpilledRuns, ATreeThatCannotBeSpilledIsLeftAsItWas) {
  TempDir dir;
  {
    SpilledRuns runs(dir.Path().string());
    CStringTree unsorted(false);
    unsorted.Add("b");
    unsorted.Add("a");
    EXPECT_THROW(runs.Spill(unsorted), std::invalid_argument);
    EXPECT_EQ(unsorted.Size(), 2u);
    EXPECT_EQ(runs.Runs(), 0u);
  }
  SpilledRuns nowhere((dir.Path() / "missing").string());
  CStringTree tree;
  tree.Add("kept");
  try {
    nowhere.Spill(tree);
    ADD_FAILURE() << "a run in a missing folder";
  } catch (const std::system_error &error) {
    EXPECT_NE(std::string(error.what()).find("missing"), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(tree.Find("kept"), 1);
  EXPECT_EQ(nowhere.Runs(), 0u);
}

} // namespace
