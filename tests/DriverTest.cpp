// The driver's own pieces: the host names of the fixed table, the benchmark's
// string drawing, its report format, its tree step, the linear store, the
// word file's opening and reading, and the tally behind the verdict.
#include "TreeTestSupport.h"
#include "driver/Benchmark.h"
#include "driver/LinearStore.h"
#include "driver/ManualTablePhase.h"
#include "driver/WordFilePhase.h"
#include "driver/WordReader.h"
#include "randomstring/RandomString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

// These tests check the driver piece by piece, without running it as a whole. Table rows are
// counted from 1, so row 20 is element 19, and the host names are checked both for their own shape
// and for the rows built from them. The random strings and the report are held against exact
// sequences and text. Steps that print are run with standard output or error captured, since their
// messages, or their silence, are part of what is checked. File tests work in a temporary
// directory, and the store is filled to its last slot.
std::string Row(int row) { return kManualTestTable[row - 1]; }

// Only the bytes 'a' to 'z' pass, whatever the locale, and an empty label fails.
bool IsLowerLabel(const std::string &label) {
  if (label.empty()) {
    return false;
  }
  for (char c : label) {
    if (c < 'a' || c > 'z') {
      return false;
    }
  }
  return true;
}

TEST(HostNames, FollowTheirRules) {
  const std::string h0 = kHosts[0], h1 = kHosts[1], h2 = kHosts[2],
                    h3 = kHosts[3], h4 = kHosts[4];
  ASSERT_EQ(h0.size(), 4u);
  EXPECT_TRUE(IsLowerLabel(h0.substr(0, 3)));
  EXPECT_EQ(h0[3], '.');
  // Rows 20 to 28 and 36 are left out because they begin with H0 themselves, so their first
  // letters would be equal, not smaller.
  for (int row : {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                  17, 18, 19, 29, 30, 31, 32, 33, 34, 35, 37, 38, 39, 40}) {
    EXPECT_GT(h0[0], Row(row)[0]) << "row " << row;
  }
  EXPECT_LT(h0[0], Row(41)[0]);

  // H1 and H2: H0, a four-letter label, a dot and a three-letter label.
  for (const std::string &host : {h1, h2}) {
    ASSERT_EQ(host.size(), 12u) << host;
    EXPECT_EQ(host.substr(0, 4), h0);
    EXPECT_TRUE(IsLowerLabel(host.substr(4, 4))) << host;
    EXPECT_EQ(host[8], '.');
    EXPECT_TRUE(IsLowerLabel(host.substr(9, 3))) << host;
  }
  const std::string h1Four = h1.substr(4, 4), h2Four = h2.substr(4, 4),
                    h2Last = h2.substr(9, 3);
  EXPECT_NE(h1Four, h2Four);
  EXPECT_NE(h1.substr(9, 3), h2Last);

  // Four bytes of H0, seven letters, a dot, four letters, a dot and three letters make 20.
  ASSERT_EQ(h3.size(), 20u);
  const std::string h3Seven = h3.substr(4, 7);
  EXPECT_TRUE(IsLowerLabel(h3Seven));
  EXPECT_EQ(h3, h0 + h3Seven + "." + h2Four + "." + h2Last);
  // H4 has the same labels as H3 with the middle two swapped, so it has the same length.
  EXPECT_EQ(h4, h0 + h2Four + "." + h3Seven + "." + h2Last);

  // These three comparisons fix how the hosts sort. After the shared H0, H3 comes first and H1
  // last. H2 and H4 share their four-letter label and part at the next one, where H4 is smaller.
  // The order is H3, H4, H2, H1.
  EXPECT_LT(h3Seven[0], h2Four[0]);
  EXPECT_LT(h2Four[0], h1Four[0]);
  EXPECT_LT(h3Seven[0], h2Last[0]);
}

TEST(HostNames, RowsAreBuiltFromThem) {
  const std::string h[] = {kHosts[0], kHosts[1], kHosts[2], kHosts[3],
                           kHosts[4]};
  EXPECT_EQ(Row(20), h[1]);
  EXPECT_EQ(Row(21), h[1] + "/index.html");
  EXPECT_EQ(Row(22), h[1]);
  EXPECT_EQ(Row(23), h[1] + "/index2.html");
  EXPECT_EQ(Row(24), h[2] + "/index.html");
  EXPECT_EQ(Row(25), h[3] + "/index.html");
  EXPECT_EQ(Row(26), h[4] + "/index.html");
  EXPECT_EQ(Row(27), h[1] + "/index.htm");
  EXPECT_EQ(Row(28), h[0]);
  EXPECT_EQ(Row(36), h[1] + "/index.html");
  std::set<std::string> distinct(std::begin(kManualTestTable),
                                 std::end(kManualTestTable));
  // Some rows repeat on purpose of the table: 20 equals 22, and 21 equals 36, so the set is
  // smaller than the table.
  EXPECT_EQ(distinct.size(), 32u);
}

TEST(RandomStrings, LengthsAndLettersAndReplay) {
  // One byte more than the longest string, for the terminating NUL.
  char buffer[kMaxRandomLength + 1];
  std::srand(12345);
  std::vector<std::string> first;
  std::set<size_t> lengths;
  for (int i = 0; i < 2000; ++i) {
    DrawRandomString(buffer);
    first.emplace_back(buffer);
    lengths.insert(first.back().size());
    for (char c : first.back()) {
      ASSERT_TRUE(c >= 'a' && c <= 'y') << first.back();
    }
  }
  EXPECT_EQ(*lengths.begin(), 0u);
  EXPECT_EQ(*lengths.rbegin(), 24u);
  // All lengths from 0 to 24 must turn up. With 2000 draws each is expected about 80 times, and
  // the fixed seed gives the same draws on every run with the same C library.
  EXPECT_EQ(lengths.size(), 25u);

  // The same seed must give the same strings, which holds only if drawing takes its randomness
  // from rand() alone.
  std::srand(12345);
  for (const std::string &expected : first) {
    DrawRandomString(buffer);
    ASSERT_EQ(expected, buffer);
  }
}

// The expected string is built from the same seed by hand: one rand() for the length, then one for
// each letter. An extra or reordered call would shift the letters and every later string.
TEST(RandomStrings, CallOrderIsLengthThenLetters) {
  std::srand(7);
  const int length = std::rand() % 25;
  std::string expected;
  for (int i = 0; i < length; ++i) {
    expected.push_back(static_cast<char>('a' + std::rand() % 25));
  }
  std::srand(7);
  char buffer[kMaxRandomLength + 1];
  DrawRandomString(buffer);
  EXPECT_EQ(expected, buffer);
}

TEST(Report, ElapsedSecondsInGeneralNotation) {
  // The precision counts significant digits, so 1.234 becomes 1.2, while 0.0016 stays whole
  // because its leading zeros do not count.
  const std::pair<double, const char *> cases[] = {
      {0, "0"},       {0.016, "0.016"}, {0.047, "0.047"},  {0.5, "0.5"},
      {1.234, "1.2"}, {12.34, "12"},    {-0.984, "-0.98"}, {0.0016, "0.0016"}};
  for (const auto &[elapsed, written] : cases) {
    std::ostringstream out;
    // WriteReport takes the precision from the stream, so the caller has to set it first.
    out.precision(2);
    WriteReport(out, 3000, elapsed, 226);
    EXPECT_EQ(out.str(), "3000\t" + std::string(written) +
                             "\t seconds (226 duplicates)\n");
  }
  std::ostringstream out;
  out.precision(2);
  WriteReport(out, 15000, 123.4, 0);
  // 123.4 has the decimal exponent 2, which is not below the precision of 2, so general notation
  // turns to the exponent form. C libraries differ in writing two or three exponent digits, and
  // both are accepted.
  EXPECT_TRUE(out.str() == "15000\t1.2e+02\t seconds (0 duplicates)\n" ||
              out.str() == "15000\t1.2e+002\t seconds (0 duplicates)\n")
      << out.str();
}

// The step returns true for a string already in the tree. The empty string counts like any other,
// and "ab" is new although it begins "abc". Adding "" twice leaves it with the count 2.
TEST(TreeStep, DuplicatesFollowAddWithoutMessages) {
  CStringTree tree(true);
  Findings findings;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(InsertIntoTree(tree, "", findings));
  EXPECT_TRUE(InsertIntoTree(tree, "", findings));
  EXPECT_FALSE(InsertIntoTree(tree, "abc", findings));
  EXPECT_FALSE(InsertIntoTree(tree, "ab", findings));
  EXPECT_TRUE(InsertIntoTree(tree, "abc", findings));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(tree.Find("", true), 2);
  EXPECT_EQ(findings.failureLines, 0);
}

// Each call searches for the exact text and then for its upper-case form without regard to case. A
// string counts once as searched but can add two failure lines: "tree" adds none and "trie" two.
TEST(Verdict, CountsSearchedStringsAndFailureLines) {
  CStringTree tree(true);
  tree.Add("tree");
  Findings findings;
  WorkBuffer upper;
  testing::internal::CaptureStdout();
  CheckSearches(tree, "tree", upper, findings);
  CheckSearches(tree, "trie", upper, findings); // both searches fail
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Find() failed to locate trie\n"
            "Case insensitive search for TRIE failed.\n");
  EXPECT_EQ(findings.searched, 2);
  EXPECT_EQ(findings.failureLines, 2);

  std::ostringstream out;
  WriteVerdict(out, findings);
  EXPECT_EQ(out.str(), "stringtree_driver: the self-tests searched 2 "
                       "strings; 2 failure lines\n");
  std::ostringstream one;
  // The first number is the strings searched, the second the failure lines. A single failure drops
  // the plural "s".
  WriteVerdict(one, Findings{41, 1});
  EXPECT_EQ(one.str(), "stringtree_driver: the self-tests searched 41 "
                       "strings; 1 failure line\n");
}

// What OpenWordFile makes of each kind of file named readme.txt.
struct WordFileKind {
  const char *name;
  // Puts the entry at the given path, or nothing for a missing file. The table's lambdas capture
  // nothing, so they convert to this plain function pointer.
  void (*make)(const std::filesystem::path &);
  bool opened;
  const char *note; // part of the note on standard error; "" for none
};

// GoogleTest finds this overload through the parameter's namespace and prints the kind's name in
// its messages instead of the raw bytes.
void PrintTo(const WordFileKind &kind, std::ostream *out) { *out << kind.name; }

// Links are judged by what they lead to: one to a regular file opens, one to a device is refused
// with a note. A missing file and a dangling link are refused silently. The FIFO has no writer, so
// a plain blocking open for reading would hang the test.
const WordFileKind kWordFileKinds[] = {
    {"regular", [](const auto &p) { WriteFile(p, "a b"); }, true, ""},
    {"link_to_regular",
     [](const auto &p) {
       WriteFile(p.string() + ".real", "a b");
       std::filesystem::create_symlink(p.string() + ".real", p);
     },
     true, ""},
    {"missing", [](const auto &) {}, false, ""},
    {"directory", [](const auto &p) { std::filesystem::create_directory(p); },
     false, "is skipped: a directory"},
    {"fifo", [](const auto &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
     false, "is skipped: a FIFO"},
    {"link_to_device",
     [](const auto &p) { std::filesystem::create_symlink("/dev/zero", p); },
     false, "is skipped: a device"},
    {"dangling_link",
     [](const auto &p) { std::filesystem::create_symlink("nowhere", p); },
     false, ""},
};

class WordFileOpen : public testing::TestWithParam<WordFileKind> {};

TEST_P(WordFileOpen, OnlyRegularFilesAreOpened) {
  TempDir dir;
  const std::filesystem::path path = dir.Path() / "readme.txt";
  GetParam().make(path);
  testing::internal::CaptureStderr();
  FILE *file = OpenWordFile(path.c_str());
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(file != nullptr, GetParam().opened);
  if (file != nullptr) {
    std::fclose(file);
  }
  // An empty note demands complete silence. Otherwise the message must hold the path, a space and
  // the note, all in exactly one line.
  if (*GetParam().note == '\0') {
    EXPECT_EQ(errors, "");
  } else {
    EXPECT_NE(errors.find(path.string() + " " + GetParam().note),
              std::string::npos)
        << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WordFileOpen, testing::ValuesIn(kWordFileKinds),
                         [](const auto &info) {
                           return std::string(info.param.name);
                         });

// A directory can be opened for reading here, but each read fails, which gives a read error
// without a damaged file. The message carries the system's text for that error, and no word
// reaches the tree. The test closes the file itself, so TestWords must leave it open.
TEST(WordFile, ReadErrorEndsTheWordsWithAMessage) {
  TempDir dir;
  FILE *file = std::fopen(dir.Path().c_str(), "r"); // reads fail: EISDIR
  ASSERT_NE(file, nullptr);
  CStringTree tree(true);
  WorkBuffer text;
  Findings findings;
  testing::internal::CaptureStderr();
  TestWords(tree, file, "readme.txt", text, findings);
  const std::string errors = testing::internal::GetCapturedStderr();
  std::fclose(file);
  EXPECT_NE(errors.find("reading readme.txt failed: Is a directory"),
            std::string::npos)
      << errors;
  EXPECT_EQ(tree.Size(), 0u);
}

TEST(LinearStore, FindsRepeatsAndRefusesNewStringsWhenFull) {
  LinearStore store;
  EXPECT_EQ(store.Insert(""), LinearStore::Outcome::Stored);
  EXPECT_EQ(store.Insert(""), LinearStore::Outcome::Duplicate);
  char text[16];
  // The empty string already holds one slot, so s1 up to s(kSlots - 1) fill the rest exactly.
  for (int i = 1; i < LinearStore::kSlots; ++i) {
    std::snprintf(text, sizeof text, "s%d", i);
    ASSERT_EQ(store.Insert(text), LinearStore::Outcome::Stored) << i;
  }
  EXPECT_EQ(store.FillCount(), LinearStore::kSlots);
  EXPECT_EQ(store.Insert("new"), LinearStore::Outcome::Full);
  // A full store still looks for a match before it refuses, so a stored string counts as a
  // duplicate and only a new one gets Full. Neither changes the fill count.
  EXPECT_EQ(store.Insert("s14999"), LinearStore::Outcome::Duplicate);
  EXPECT_EQ(store.FillCount(), LinearStore::kSlots);
}

// A slot holds kSlotSize - 1 characters and the NUL. The 1000-letter text is stored cut to that
// length, so inserting the cut text afterwards finds it as a duplicate.
TEST(LinearStore, LongTextIsCutToItsSlot) {
  LinearStore store;
  const std::string longText(1000, 'q');
  EXPECT_EQ(store.Insert(longText.c_str()), LinearStore::Outcome::Stored);
  const std::string cut(LinearStore::kSlotSize - 1, 'q');
  EXPECT_EQ(store.Insert(cut.c_str()), LinearStore::Outcome::Duplicate);
}

} // namespace
