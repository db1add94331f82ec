// The snapshot object: iterators in standard algorithms, moved-from and
// empty snapshots, bounds on an unsorted file, and iterators left stale by
// a move.
#include "FileTestSupport.h"
#include "TreeTestSupport.h"
#include "tree/StringTreeSnapshot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

TEST(Snapshot, IteratorsWorkWithStandardAlgorithms) {
  CStringTree tree;
  AddAll(tree, {"b", "a", "c", "ab"});
  const TempDir dir;
  const std::string path = (dir.Path() / "s.tree").string();
  tree.Save(path.c_str());
  CStringTreeSnapshot moved = CStringTreeSnapshot::Open(path.c_str());
  const CStringTreeSnapshot snapshot = std::move(moved);
  EXPECT_EQ(moved.Size(), 0u);
  EXPECT_EQ(moved.Find("a"), 0);
  // An empty one answers as an empty tree, and holds a snapshot later.
  CStringTreeSnapshot member;
  EXPECT_EQ(member.begin(), member.end());
  EXPECT_EQ(member.LongestPrefixOf("a").count, 0);
  EXPECT_THROW(member.Verify(), std::logic_error);
  std::ostringstream nowhere;
  EXPECT_THROW(member.Save(nowhere), std::logic_error);
  member = CStringTreeSnapshot::Open(path.c_str());
  EXPECT_EQ(member.Find("ab"), 1);
  const std::vector<Entry> entries(snapshot.begin(), snapshot.end());
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].text, "ab");
  EXPECT_EQ(std::prev(snapshot.end())->text, "c");
  EXPECT_EQ(std::distance(snapshot.LowerBound("aa"), snapshot.end()), 3);
  EXPECT_THROW(snapshot.Find(std::string_view("a\0b", 3)),
               std::invalid_argument);
}

TEST(Snapshot, BoundsNeedASortedFile) {
  CStringTree tree(false);
  tree.Add("x");
  const TempDir dir;
  const std::string path = (dir.Path() / "u.tree").string();
  tree.Save(path.c_str());
  const CStringTreeSnapshot snapshot = CStringTreeSnapshot::Open(path.c_str());
  EXPECT_THROW(snapshot.LowerBound("x"), std::logic_error);
  EXPECT_FALSE(snapshot.Sorted());
}

// A snapshot moved from, or assigned to, leaves its iterators and ranges
// stale: with assertions on, a use stops the program; without, it reads as
// end() and never outside the file.
class StaleSnapshot : public testing::Test {
protected:
  void SetUp() override {
    CStringTree tree;
    AddAll(tree, {"a", "ab", "b", "c"});
    tree.Save(path.c_str());
  }
  const TempDir dir;
  const std::string path = (dir.Path() / "s.tree").string();
};

// Where this process maps the file at path (its first mapping), or 0.
uintptr_t MappedAt(const std::string &path) {
  const std::string name = " " + std::filesystem::canonical(path).string();
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.size() > name.size() &&
        line.compare(line.size() - name.size(), name.size(), name) == 0) {
      return std::stoull(line.substr(0, line.find('-')), nullptr, 16);
    }
  }
  return 0;
}

// A snapshot emptied and opened on another file that the system maps where
// the first one lay: the iterators and ranges of the first open stay stale,
// as they know the open they were made in, not its address. Files of one
// page come back at the address just unmapped; each attempt checks.
TEST_F(StaleSnapshot, AReopenAtTheSameAddressLeavesThemStale) {
  CStringTree other;
  AddAll(other, {"x", "xy", "y", "z"});
  const std::string otherPath = (dir.Path() / "o.tree").string();
  other.Save(otherPath.c_str());
  CStringTreeSnapshot snapshot;
  CStringTreeSnapshot::const_iterator it;
  CStringTreeSnapshot::PrefixRangeView range;
  bool sameAddress = false;
  for (int attempt = 0; attempt < 20 && !sameAddress; ++attempt) {
    snapshot = CStringTreeSnapshot::Open(path.c_str());
    it = std::next(snapshot.begin());
    range = snapshot.PrefixRange("a");
    const uintptr_t first = MappedAt(path);
    snapshot = CStringTreeSnapshot();
    snapshot = CStringTreeSnapshot::Open(otherPath.c_str());
    sameAddress = first != 0 && MappedAt(otherPath) == first;
  }
  ASSERT_TRUE(sameAddress) << "the system never mapped o.tree where s.tree was";
#ifndef NDEBUG
  EXPECT_DEATH(++it, "used after its snapshot was moved");
  EXPECT_DEATH((void)*range.begin(), "used after its snapshot was moved");
#else
  EXPECT_THROW((void)it.Text(), std::out_of_range);
  ++it;
  EXPECT_EQ(it, snapshot.end());
  EXPECT_THROW((void)*range.begin(), std::out_of_range);
#endif
  EXPECT_EQ(std::next(snapshot.begin()).Text(), "xy"); // the new open's own
}

#ifndef NDEBUG
TEST_F(StaleSnapshot, UseDies) {
  CStringTreeSnapshot snapshot = CStringTreeSnapshot::Open(path.c_str());
  auto it = std::next(snapshot.begin());
  const CStringTreeSnapshot moved = std::move(snapshot);
  EXPECT_DEATH((void)it.Text(), "used after its snapshot was moved");
  EXPECT_DEATH(++it, "used after its snapshot was moved");
}
#else
TEST_F(StaleSnapshot, UseReadsAsEnd) {
  CStringTreeSnapshot snapshot = CStringTreeSnapshot::Open(path.c_str());
  auto it = std::next(snapshot.begin());
  auto range = snapshot.PrefixRange("a");
  std::vector<CStringTreeSnapshot> grown;
  grown.push_back(std::move(snapshot));
  EXPECT_THROW((void)it.Text(), std::out_of_range);
  EXPECT_THROW((void)it.Count(), std::out_of_range);
  ++it;
  EXPECT_EQ(it, snapshot.end());
  size_t seen = 0;
  for (auto run = range.begin(); run != range.end() && seen < 10; ++run) {
    ++seen; // the first step leaves the stale run
  }
  EXPECT_LE(seen, 1u);
  // The snapshot it moved to answers in full, and so does the empty one.
  EXPECT_EQ(std::distance(grown[0].begin(), grown[0].end()), 4);
  EXPECT_EQ(snapshot.LowerBound("a"), snapshot.end());
}
#endif

} // namespace
