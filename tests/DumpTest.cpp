// The raw dump and the tree view: formats, order in both sorting modes, and
// the file cases of the raw dump.
#include "TreeTestSupport.h"
#include "support/TreeAccess.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using Strings = std::vector<std::string>;

// `view` holds the expected tree view one line per element, while `raw` is the whole raw dump as
// one string, with a newline after each stored string.
struct DumpCase {
  const char *name;
  Strings adds;
  bool sorting;
  Strings view; // empty: not checked
  std::string raw;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DumpCase; without it a failing case is printed as raw bytes.
void PrintTo(const DumpCase &c, std::ostream *out) {
  *out << c.name << ": add " << testing::PrintToString(c.adds)
       << (c.sorting ? ", sorted" : ", unsorted");
}

// Both lists must stand above kDumpCases, whose entries copy them: initialization within a file
// runs in order of definition.
const Strings kExampleOne = {"in", "int", "into"};
const Strings kExampleTwo = {"to", "insane", "I", "", "instance", "a", "in"};

const DumpCase kDumpCases[] = {
    {"ExampleOneSorted",
     kExampleOne,
     true,
     {"+-<NULL>", "  +-in", "    +-<NULL>", "    +-t", "      +-<NULL>",
      "      +-o"},
     "in\nint\ninto\n"},
    {"ExampleOneUnsorted",
     kExampleOne,
     false,
     {"+-<NULL>", "  +-in", "    +-t", "      +-o", "      +-<NULL>",
      "    +-<NULL>"},
     "into\nint\nin\n"},
    {"ExampleTwoSorted",
     kExampleTwo,
     true,
     {"+-<NULL>", "  +-<NULL>", "  +-I", "  +-a", "  +-in", "    +-<NULL>",
      "    +-s", "      +-ane", "      +-tance", "  +-to"},
     "\nI\na\nin\ninsane\ninstance\nto\n"},
    {"ExampleTwoUnsorted",
     kExampleTwo,
     false,
     {},
     "a\n\nI\nin\ninstance\ninsane\nto\n"},
};

class Examples : public testing::TestWithParam<DumpCase> {};

TEST_P(Examples, TreeViewAndRawDump) {
  const DumpCase &c = GetParam();
  CStringTree tree(c.sorting);
  AddAll(tree, c.adds);
  // The root prints a line even in an empty tree, so an empty `view` can never be a real
  // expectation and is free to mean "skip".
  if (!c.view.empty()) {
    EXPECT_EQ(TreeViewLines(tree), c.view);
  }
  EXPECT_EQ(RawDump(tree), c.raw);
}

INSTANTIATE_TEST_SUITE_P(Dumps, Examples, testing::ValuesIn(kDumpCases),
                         [](const auto &info) {
                           return std::string(info.param.name);
                         });

TEST(TreeView, EmptyTreeAndEmptyString) {
  CStringTree tree(true);
  EXPECT_EQ(TreeViewLines(tree), (Strings{"+-<NULL>"}));
  EXPECT_EQ(RawDump(tree), "");
  tree.Add("");
  tree.Add("");
  EXPECT_EQ(TreeViewLines(tree), (Strings{"+-<NULL>", "  +-<NULL>"}));
  EXPECT_EQ(RawDump(tree), "\n");
}

TEST(RawDump, RepeatsGiveOneLineAndBytesAreWrittenAsTheyAre) {
  CStringTree tree(true);
  // As signed values 0x80 is -128 and 0xE9 is -23, so both sort before 'A' (65).
  AddAll(tree, {"A b", "\xE9t\xE9", "A b", "A b", "x\ty", "\x80"});
  EXPECT_EQ(RawDump(tree), "\x80\n\xE9t\xE9\nA b\nx\ty\n");
  EXPECT_EQ(TreeViewLines(tree),
            (Strings{"+-<NULL>", "  +-\x80", "  +-\xE9t\xE9", "  +-A b",
                     "  +-x\ty"}));
}

TEST(RawDump, DumpingTwiceGivesTheSameAndChangesNothing) {
  CStringTree tree(true);
  AddAll(tree, kExampleTwo);
  // Read before the first dump and compared after two dumps and two views, so that a change made
  // by any of them shows.
  const PoolStats before = TreeAccess::Stats(tree);
  const std::string first = RawDump(tree);
  const Strings view = TreeViewLines(tree);
  EXPECT_EQ(RawDump(tree), first);
  EXPECT_EQ(TreeViewLines(tree), view);
  const PoolStats after = TreeAccess::Stats(tree);
  EXPECT_EQ(after.freeCount, before.freeCount);
  EXPECT_EQ(after.reusedCount, before.reusedCount);
  EXPECT_EQ(tree.Find("in", true), 1);
}

TEST(RawDump, FileIsTruncated) {
  TempDir dir;
  const std::filesystem::path file = dir.Path() / "dump.txt";
  // The tree is empty and writes nothing, so the old content can go only by the file being
  // truncated on opening.
  WriteFile(file, "old content that must go\n");
  CStringTree tree(true);
  EXPECT_EQ(tree.DumpRaw(file.c_str()), 0);
  EXPECT_EQ(ReadFile(file), "");
}

TEST(RawDump, UnopenableFileIsAFailureAndWritesNothing) {
  TempDir dir;
  CStringTree tree(true);
  AddAll(tree, {"a", "b"});
  // The parent directory does not exist, so opening fails; the check after it shows that no file
  // was made on the way.
  const std::filesystem::path missing = dir.Path() / "no-such-dir" / "x.txt";
  EXPECT_EQ(tree.DumpRaw(missing.c_str()), EOF);
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(tree.DumpRaw(dir.Path().c_str()), EOF); // a directory
  EXPECT_EQ(tree.DumpRaw(nullptr), EOF);
  EXPECT_EQ(tree.Find("a", true), 1);
  EXPECT_EQ(RawDump(tree), "a\nb\n");
}

} // namespace
