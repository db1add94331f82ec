// The driver's own pieces: the host names of the manual table, the benchmark's
// string drawing, its report format, its tree step and the linear store.
#include "driver/Benchmark.h"
#include "driver/LinearStore.h"
#include "driver/ManualTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string Row(int row) { return kManualTestTable[row - 1]; }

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

  ASSERT_EQ(h3.size(), 20u);
  const std::string h3Seven = h3.substr(4, 7);
  EXPECT_TRUE(IsLowerLabel(h3Seven));
  EXPECT_EQ(h3, h0 + h3Seven + "." + h2Four + "." + h2Last);
  EXPECT_EQ(h4, h0 + h2Four + "." + h3Seven + "." + h2Last);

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
  EXPECT_EQ(distinct.size(), 32u);
}

TEST(RandomStrings, LengthsAndLettersAndReplay) {
  char buffer[kWorkBufferSize];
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
  EXPECT_EQ(lengths.size(), 25u);

  std::srand(12345);
  for (const std::string &expected : first) {
    DrawRandomString(buffer);
    ASSERT_EQ(expected, buffer);
  }
}

TEST(RandomStrings, CallOrderIsLengthThenLetters) {
  std::srand(7);
  const int length = std::rand() % 25;
  std::string expected;
  for (int i = 0; i < length; ++i) {
    expected.push_back(static_cast<char>('a' + std::rand() % 25));
  }
  std::srand(7);
  char buffer[kWorkBufferSize];
  DrawRandomString(buffer);
  EXPECT_EQ(expected, buffer);
}

TEST(Report, ElapsedSecondsInGeneralNotation) {
  const std::pair<double, const char *> cases[] = {
      {0, "0"},       {0.016, "0.016"}, {0.047, "0.047"},  {0.5, "0.5"},
      {1.234, "1.2"}, {12.34, "12"},    {-0.984, "-0.98"}, {0.0016, "0.0016"}};
  for (const auto &[elapsed, written] : cases) {
    std::ostringstream out;
    out.precision(2);
    WriteReport(out, 3000, elapsed, 226);
    EXPECT_EQ(out.str(), "3000\t" + std::string(written) +
                             "\t seconds (226 duplicates)\n");
  }
  std::ostringstream out;
  out.precision(2);
  WriteReport(out, 15000, 123.4, 0);
  EXPECT_TRUE(out.str() == "15000\t1.2e+02\t seconds (0 duplicates)\n" ||
              out.str() == "15000\t1.2e+002\t seconds (0 duplicates)\n")
      << out.str();
}

TEST(TreeStep, DuplicatesFollowAddWithoutMessages) {
  CStringTree tree(true);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(InsertIntoTree(tree, ""));
  EXPECT_TRUE(InsertIntoTree(tree, ""));
  EXPECT_FALSE(InsertIntoTree(tree, "abc"));
  EXPECT_FALSE(InsertIntoTree(tree, "ab"));
  EXPECT_TRUE(InsertIntoTree(tree, "abc"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(tree.Find("", true), 2);
}

TEST(LinearStore, FindsRepeatsAndRefusesNewStringsWhenFull) {
  LinearStore store;
  EXPECT_EQ(store.Insert(""), LinearStore::Outcome::Stored);
  EXPECT_EQ(store.Insert(""), LinearStore::Outcome::Duplicate);
  char text[16];
  for (int i = 1; i < LinearStore::kSlots; ++i) {
    std::snprintf(text, sizeof text, "s%d", i);
    ASSERT_EQ(store.Insert(text), LinearStore::Outcome::Stored) << i;
  }
  EXPECT_EQ(store.FillCount(), LinearStore::kSlots);
  EXPECT_EQ(store.Insert("new"), LinearStore::Outcome::Full);
  EXPECT_EQ(store.Insert("s14999"), LinearStore::Outcome::Duplicate);
  EXPECT_EQ(store.FillCount(), LinearStore::kSlots);
}

TEST(LinearStore, LongTextIsCutToItsSlot) {
  LinearStore store;
  const std::string longText(1000, 'q');
  EXPECT_EQ(store.Insert(longText.c_str()), LinearStore::Outcome::Stored);
  const std::string cut(LinearStore::kSlotSize - 1, 'q');
  EXPECT_EQ(store.Insert(cut.c_str()), LinearStore::Outcome::Duplicate);
}

} // namespace
