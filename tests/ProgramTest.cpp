// The whole program, run as a user would: in a fresh folder, with or without
// a "readme.txt", its output going to a file or through a pipe.
#include "ProgramRun.h"
#include "TreeTestSupport.h"
#include "driver/ManualTablePhase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Strings = std::vector<std::string>;

// IndexOf compares whole lines, so these must equal the program's lines exactly.
const char kRawHeading[] = "Dumping raw contents of tree...";
const char kViewHeading[] = "Dumping tree-view of tree...";
const char kFirstPassLine[] = "Resetting random key";

bool IsFailureLine(const std::string &line) {
  // Searching backwards from position 0 can match only at the start, which makes this a
  // starts-with test.
  return line.rfind("Find() ", 0) == 0 ||
         line.rfind("Case insensitive search for ", 0) == 0;
}

Strings FailureLines(const Strings &lines) {
  Strings failures;
  for (const std::string &line : lines) {
    if (IsFailureLine(line)) {
      failures.push_back(line);
    }
  }
  return failures;
}

// The lines of the word-file phase's raw dump: after the third raw dump
// heading, up to the benchmark's first line.
Strings WordDump(const Strings &lines) {
  // The first lookup stops at the manual table's dump; the second starts one line later and so
  // reaches the word file's dump.
  size_t at = IndexOf(lines, kRawHeading);
  at = IndexOf(lines, kRawHeading, at + 1);
  const size_t end = IndexOf(lines, kFirstPassLine, at + 1);
  // A failed lookup gives lines.size(), and a search that starts beyond the end gives it again, so
  // any missing heading ends here, before the iterators below are formed.
  if (end >= lines.size()) {
    return {};
  }
  return Strings(lines.begin() + static_cast<long>(at) + 1,
                 lines.begin() + static_cast<long>(end));
}

// The verdict line on standard error after a run that searched n strings
// and printed no failure line.
std::string CleanVerdict(int searched) {
  return "stringtree_driver: the self-tests searched " +
         std::to_string(searched) + " strings; 0 failure lines\n";
}

// Each test gets its own folder, which has no readme.txt until the test creates one.
class Program : public testing::Test {
protected:
  TempDir dir;
  std::filesystem::path Readme() const { return dir.Path() / "readme.txt"; }
};

// The 43 lines are two headings and 41 table rows.
TEST_F(Program, ManualPhasePrintsFortyThreeLines) {
  const ProgramRun run = RunProgram(dir.Path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.errors, CleanVerdict(kManualTestRows));
  const Strings lines = run.Lines();
  ASSERT_GE(lines.size(), 43u);

  // Row numbers count from 1, hence the row - 1 below. These nine rows repeat an earlier string
  // and are marked "- " instead of "+ ". The other 41 - 9 = 32 rows are the distinct strings that
  // the raw dump must list.
  const std::set<int> repeatRows = {17, 18, 19, 22, 32, 34, 36, 38, 40};
  Strings expected = {"Randomizing...",
                      "Testing insertion of manual test cases..."};
  for (int row = 1; row <= kManualTestRows; ++row) {
    expected.push_back((repeatRows.count(row) != 0 ? "- " : "+ ") +
                       std::string(kManualTestTable[row - 1]));
  }
  EXPECT_EQ(Strings(lines.begin(), lines.begin() + 43), expected);
  // The first table row is the empty string, so nothing follows its mark.
  EXPECT_EQ(lines[2], "+ ");
  EXPECT_EQ(lines[43], "");
  EXPECT_EQ(lines[44], kRawHeading);
  EXPECT_EQ(FailureLines(lines), Strings{});
}

// The manual table's raw dump must list its strings in sorted order, with the empty string first
// as a blank line and "I" before "a" by byte value. The tree view is checked by its number of
// lines and its first line only.
TEST_F(Program, DumpsOfTheManualTable) {
  const Strings lines = RunProgram(dir.Path()).Lines();
  const size_t raw = IndexOf(lines, kRawHeading);
  const size_t view = IndexOf(lines, kViewHeading);
  ASSERT_LT(view, lines.size());
  const Strings expectedRaw = {"",
                               "1234",
                               "12345",
                               "123456",
                               "1234567",
                               "12345678",
                               "123456789",
                               "1234567890",
                               "I",
                               "a",
                               "and",
                               "at",
                               "i)",
                               "ii)",
                               "in",
                               "insane",
                               "instance",
                               "int",
                               "into",
                               "of",
                               "that",
                               "the",
                               "to",
                               kHosts[0],
                               std::string(kHosts[3]) + "/index.html",
                               std::string(kHosts[4]) + "/index.html",
                               std::string(kHosts[2]) + "/index.html",
                               kHosts[1],
                               std::string(kHosts[1]) + "/index.htm",
                               std::string(kHosts[1]) + "/index.html",
                               std::string(kHosts[1]) + "/index2.html",
                               "ywtwvwmbyyqxeimgeeajk",
                               ""};
  EXPECT_EQ(Strings(lines.begin() + static_cast<long>(raw) + 1,
                    lines.begin() + static_cast<long>(view)),
            expectedRaw); // 32 strings and the blank line before the heading

  size_t viewLines = 0;
  // The blank line after the view ends the count, so viewLines is the number of lines the view
  // draws, each of which must carry a "+-" branch.
  for (size_t i = view + 1; i < lines.size() && !lines[i].empty(); ++i) {
    EXPECT_NE(lines[i].find("+-"), std::string::npos) << lines[i];
    ++viewLines;
  }
  EXPECT_EQ(viewLines, 51u);
  EXPECT_EQ(lines[view + 1], "+-<NULL>");
}

TEST_F(Program, MissingWordFilePrintsNothingForIt) {
  const Strings lines = RunProgram(dir.Path()).Lines();
  const size_t view = IndexOf(lines, kViewHeading);
  // The heading is at view and its 51 tree lines run to view + 51, so view + 52 is the first line
  // after them. The raw heading followed directly by the benchmark's first line means that the
  // word dump is empty.
  const size_t blank = view + 52;
  ASSERT_LT(blank + 3, lines.size());
  EXPECT_EQ(Strings(lines.begin() + static_cast<long>(blank),
                    lines.begin() + static_cast<long>(blank) + 4),
            (Strings{"", "", kRawHeading, kFirstPassLine}));
}

// The text holds nine words, which the verdict adds to the manual rows, but "tree" occurs twice,
// so the dump has eight lines. Words are split at white space only, which keeps "tree," apart from
// "tree". The word starting with byte 0xC3 comes first because bytes are ordered as signed values,
// which makes it negative.
TEST_F(Program, WordFileIsTestedAndDumped) {
  WriteFile(Readme(), "tree tree, I i The the\n  \xC3\xBCmlaut\tend tree");
  const ProgramRun run = RunProgram(dir.Path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.errors, CleanVerdict(kManualTestRows + 9));
  const Strings lines = run.Lines();
  const size_t view = IndexOf(lines, kViewHeading);
  EXPECT_EQ(lines.at(view + 53), "Testing insertion of manual test cases...");
  EXPECT_EQ(WordDump(lines), (Strings{"\xC3\xBCmlaut", "I", "The", "end", "i",
                                      "the", "tree", "tree,"}));
  EXPECT_EQ(FailureLines(lines), Strings{});
}

struct BadInput {
  const char *name;
  std::string content;
  Strings dump;
};

void PrintTo(const BadInput &input, std::ostream *out);

// Edge cases for reading words, each with the dump it must lead to. The NUL case passes its
// length, 8, because the constructor would otherwise stop at the NUL; only "ab" of "ab\0cd" is
// stored. Of the 100000-character word the first 255 characters are kept, and the rest must not
// turn up as further words. In the high-byte case the signed order is 0x80 (-128), 0xE9 (-23), 'A'
// (65).
const BadInput kBadInputs[] = {
    {"empty", "", {}},
    {"whitespace only", " \t\r\n\v\f \n\n", {}},
    {"no line end", "last word", {"last", "word"}},
    {"high bytes", "\x80\xFF \xE9t\xE9 A", {"\x80\xFF", "\xE9t\xE9", "A"}},
    {"NUL bytes", std::string("ab\0cd ef", 8), {"ab", "ef"}},
    {"long word",
     std::string(100000, 'x') + " b\n",
     {"b", std::string(255, 'x')}},
};

void PrintTo(const BadInput &input, std::ostream *out) { *out << input.name; }

class BadWordFile : public Program,
                    public testing::WithParamInterface<BadInput> {};

// Whatever the file holds, the program must end with status 0 and write a single line to standard
// error. The number of strings searched is left open, as it differs from input to input.
TEST_P(BadWordFile, PhaseGoesOnAndStoresWhatItRead) {
  WriteFile(Readme(), GetParam().content);
  const ProgramRun run = RunProgram(dir.Path());
  EXPECT_EQ(run.exitStatus, 0);
  // The verdict alone on standard error.
  EXPECT_EQ(run.errors.rfind("stringtree_driver: the self-tests searched ", 0),
            0u)
      << run.errors;
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1)
      << run.errors;
  const Strings lines = run.Lines();
  // The result is dropped because IndexOf itself reports a missing line. Starting at 44 passes
  // over the manual phase's copy of this heading, which is the second line of the output.
  IndexOf(lines, "Testing insertion of manual test cases...", 44);
  EXPECT_EQ(WordDump(lines), GetParam().dump);
  EXPECT_EQ(FailureLines(lines), Strings{});
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadWordFile, testing::ValuesIn(kBadInputs),
                         [](const auto &info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "no line end" becomes "no_line_end".
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// A readme.txt that is not a regular file is treated as absent, with a note
// on standard error; standard output is the same as without the file.
struct SpecialWordFile {
  const char *name;
  // Creates the special file at the given path. It returns void, which the ASSERT macro in the
  // FIFO entry needs.
  void (*make)(const std::filesystem::path &);
  const char *note;
};

void PrintTo(const SpecialWordFile &file, std::ostream *out) {
  *out << file.name;
}

// These are kinds on which a plain read could go wrong: opening a FIFO for reading waits for a
// writer, and /dev/zero never ends. The last entry is a symbolic link, so the check has to look at
// the link's target.
const SpecialWordFile kSpecialWordFiles[] = {
    {"directory", [](const auto &p) { std::filesystem::create_directory(p); },
     "a directory"},
    {"fifo", [](const auto &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
     "a FIFO"},
    {"link_to_a_device",
     [](const auto &p) { std::filesystem::create_symlink("/dev/zero", p); },
     "a device"},
};

class SpecialWordFileRun : public Program,
                           public testing::WithParamInterface<SpecialWordFile> {
};

// The run without the file must come first, because make() then puts the special file into the
// same folder for the second run.
TEST_P(SpecialWordFileRun, IsSkippedWithANote) {
  const Strings absent = Strings(RunProgram(dir.Path()).Lines());
  GetParam().make(Readme());
  const auto start = std::chrono::steady_clock::now();
  const ProgramRun run = RunProgram(dir.Path());
  // The limit is half of the runner's 120 seconds, so a program that hung until the timeout would
  // fail here as well.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.errors, "stringtree_driver: readme.txt is skipped: " +
                            std::string(GetParam().note) + "\n" +
                            CleanVerdict(kManualTestRows));
  EXPECT_EQ(WordDump(run.Lines()), Strings{});
  const Strings lines = run.Lines();
  const size_t benchmark = IndexOf(lines, kFirstPassLine);
  // The comparison stops at the benchmark, whose report lines differ from run to run.
  EXPECT_EQ(Strings(lines.begin(), lines.begin() + benchmark),
            Strings(absent.begin(), absent.begin() + benchmark));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialWordFileRun,
                         testing::ValuesIn(kSpecialWordFiles),
                         [](const auto &info) {
                           return std::string(info.param.name);
                         });

TEST_F(Program, UnreadableWordFileIsSkippedWithANote) {
  // Root is not held back by file permissions, so the refusal this test needs would not occur.
  if (geteuid() == 0) {
    GTEST_SKIP() << "root reads every file";
  }
  WriteFile(Readme(), "secret words");
  std::filesystem::permissions(Readme(), std::filesystem::perms::none);
  const ProgramRun run = RunProgram(dir.Path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(WordDump(run.Lines()), Strings{});
  EXPECT_EQ(run.errors, "stringtree_driver: readme.txt is skipped: "
                        "Permission denied\n" +
                            CleanVerdict(kManualTestRows));
}

// Output that cannot be written is an error: a message and status 1.
class FailingOutput : public Program,
                      public testing::WithParamInterface<Output> {};

// The status comes from the program itself even with a broken pipe, where the runner saves it to a
// file.
TEST_P(FailingOutput, EndsWithAMessageAndStatusOne) {
  const ProgramRun run = RunProgram(dir.Path(), GetParam());
  EXPECT_EQ(run.exitStatus, 1);
  const std::string message =
      "stringtree_driver: writing standard output failed: ";
  EXPECT_NE(run.errors.find(message), std::string::npos) << run.errors;
  // First and last occurrence being the same means the message appears once. The check above is
  // needed too, since two failed searches would also compare equal.
  EXPECT_EQ(run.errors.find(message), run.errors.rfind(message));
}

INSTANTIATE_TEST_SUITE_P(Outputs, FailingOutput,
                         testing::Values(Output::Full, Output::Closed,
                                         Output::BrokenPipe),
                         [](const auto &info) {
                           return OutputName(info.param);
                         });

// Text written to std::cout before the raw dump comes out before it, even
// when std::cout is not synchronised with C's stdio.
TEST(DumpOrder, UnsynchronisedCoutComesFirst) {
  TempDir dir;
  const ProgramRun run =
      RunCommand(dir.Path(), Quoted(STRINGTREE_DUMP_ORDER_PROBE_PATH));
  // The probe mixes three ways of writing, and the expected text fixes their order: std::cout,
  // then stdio, then the dumped strings "a" and "b", then "after".
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, "before\nbefore, stdio\na\nb\nafter\n");
}

// Report lines vary with the clock and the seed; everything else is fixed.
std::string MaskReports(const std::string &output) {
  // Keeps the running total and masks the time and the duplicates: "3000\t0.12\t seconds (7
  // duplicates)" becomes "3000\t*\t seconds (* duplicates)".
  static const std::regex report(
      R"((\d+)\t-?[0-9.e+\-]+\t seconds \(\d+ duplicates\))");
  return std::regex_replace(output, report, "$1\t*\t seconds (* duplicates)");
}

class Transcript : public Program,
                   public testing::WithParamInterface<Output> {};

// Compares the full output with a stored transcript for a file, a pipe and a terminal. Only the
// program's output is masked, so the transcript must already contain the asterisks. The word file
// adds six words to the verdict's count.
TEST_P(Transcript, OutputMatchesLineForLine) {
  if (GetParam() == Output::Terminal && !TerminalAvailable()) {
    GTEST_SKIP() << "script(1) is not available";
  }
  WriteFile(Readme(), "tree tree, I i The the\n");
  const std::string expected = ReadFile(STRINGTREE_TRANSCRIPT_PATH);
  // Guards the comparison below: with an empty transcript it would tell nothing about the program.
  ASSERT_FALSE(expected.empty());
  const ProgramRun run = RunProgram(dir.Path(), GetParam());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.errors, CleanVerdict(kManualTestRows + 6));
  EXPECT_EQ(MaskReports(run.output), expected);
  // CON names the console on Windows; elsewhere it is an ordinary file name, and opening it for
  // writing would leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "CON"));
}

INSTANTIATE_TEST_SUITE_P(Outputs, Transcript,
                         testing::Values(Output::File, Output::Pipe,
                                         Output::Terminal),
                         [](const auto &info) {
                           return OutputName(info.param);
                         });

// Each of the three passes prints 13 lines, eight of heading and five reports, which makes 39 up
// to the end of the output. The passes must report the same duplicates, so the linear search
// serves as a reference for the tree with sorting off and on.
TEST_F(Program, BenchmarkPassesReportOnIdenticalStrings) {
  const Strings lines = RunProgram(dir.Path()).Lines();
  const size_t first = IndexOf(lines, kFirstPassLine);
  ASSERT_EQ(lines.size() - first, 39u);
  const char *modeLines[] = {"LINEAR search used, sorting NOT AVAILABLE",
                             "CStringTree used, sorting DISABLED",
                             "CStringTree used, sorting ENABLED"};
  const std::regex report(
      R"((\d+)\t([0-9.e+\-]+)\t seconds \((\d+) duplicates\))");
  std::vector<Strings> duplicateColumns;
  for (int pass = 0; pass < 3; ++pass) {
    // Pass 2, for example, starts 26 lines after the first.
    const auto at = lines.begin() + static_cast<long>(first) + 13 * pass;
    EXPECT_EQ(Strings(at, at + 8),
              (Strings{kFirstPassLine, "", "<Purging>", modeLines[pass],
                       "Beginning insertion of 15000 strings of random "
                       "lengths ",
                       "between 0 and 254 charaters in length",
                       "Total strings / Time elapsed during 3,000 additional "
                       "insertions",
                       ""}));
    Strings duplicates;
    for (int r = 0; r < 5; ++r) {
      std::smatch match;
      const std::string &line = *(at + 8 + r);
      ASSERT_TRUE(std::regex_match(line, match, report)) << line;
      // The totals run 3000, 6000 and so on up to 15000.
      EXPECT_EQ(match[1], std::to_string(3000 * (r + 1)));
      // The pattern admits a minus sign for exponents, so a negative time would match it and has
      // to be ruled out here.
      EXPECT_GE(std::stod(match[2]), 0.0);
      duplicates.push_back(match[3]);
    }
    duplicateColumns.push_back(duplicates);
  }
  EXPECT_EQ(duplicateColumns[0], duplicateColumns[1]);
  EXPECT_EQ(duplicateColumns[0], duplicateColumns[2]);
}

// The runner's capture files are in another temporary folder, so any entry found here comes from
// the program.
TEST_F(Program, NoConsoleFileIsCreated) {
  RunProgram(dir.Path());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            0);
}

} // namespace
