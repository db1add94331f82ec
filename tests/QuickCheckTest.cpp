// The quick check of version 3 records (PackedCheck.h) passes exactly the
// files the full record walk of Verify (FileCheck.h) passes: each damaged
// file of the table, and each byte of sound files changed.
#include "FileTestSupport.h"
#include "tree/file/FileCheck.h"
#include "tree/file/PackedCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the record walk (FileCheck.h) and the quick pass say of a version 3
// file's records: sound or not. nullopt for a file whose header is refused
// first, or of another version, which the quick pass does not decide.
struct Verdicts {
  bool walk, quick;
};
std::optional<Verdicts> RecordVerdicts(const std::string &f) {
  using namespace stringtree::detail;
  const auto *base = reinterpret_cast<const unsigned char *>(f.data());
  SnapshotLayout layout;
  try {
    layout = CheckHeader(base, f.size());
  } catch (const stringtree::FormatError &) {
    return std::nullopt;
  }
  if (!layout.packed) {
    return std::nullopt;
  }
  bool walk = true;
  try {
    CheckRecords(base, layout);
  } catch (const stringtree::FormatError &) {
    walk = false;
  }
  return Verdicts{walk, PackedRecordsSound(base, layout)};
}

// A case of kDamage (FileTestSupport.cpp) a test.
class QuickRecordCheckOfFault : public testing::TestWithParam<size_t> {};

TEST_P(QuickRecordCheckOfFault, DecidesAsTheWalk) {
  const Damage &damage = kDamage[GetParam()];
  std::string bytes = VictimFile(damage.victim);
  damage.harm(bytes);
  if (const std::optional<Verdicts> v = RecordVerdicts(bytes)) {
    EXPECT_EQ(v->quick, v->walk);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, QuickRecordCheckOfFault,
                         testing::Range<size_t>(0, std::size(kDamage)),
                         DamageName);

// Each byte of a version 3 file from the header's totals on (node section,
// padding, label section), changed in a dozen ways with the checksums made
// right again: the quick pass passes exactly the files the walk passes.
// Long files have every k-th byte changed, about 600 of them.
TEST(QuickRecordCheck, DecidesAsTheWalkWhateverByteIsChanged) {
  std::vector<std::pair<std::string, std::string>> files = {
      {"small", Version3SmallFile()}, {"pooled", PooledFile()}};
  for (const TreeCase &c : kTrees) {
    for (const bool sorted : {true, false}) {
      CStringTree tree(sorted);
      c.fill(tree);
      files.emplace_back(std::string(c.name) + (sorted ? "" : ", unsorted"),
                         SavedBytes(tree));
    }
  }
  const std::function<void(char &)> changes[] = {
      [](char &b) { b = 0; },
      [](char &b) { b = '\xFF'; },
      [](char &b) { b = static_cast<char>(b + 1); },
      [](char &b) { b = static_cast<char>(b - 1); },
      [](char &b) { b ^= 0x01; },
      [](char &b) { b ^= 0x02; },
      [](char &b) { b ^= 0x04; },
      [](char &b) { b ^= 0x08; },
      [](char &b) { b ^= 0x10; },
      [](char &b) { b ^= 0x20; },
      [](char &b) { b ^= 0x40; },
      [](char &b) { b ^= static_cast<char>(0x80); },
  };
  for (const auto &[name, file] : files) {
    const std::optional<Verdicts> sound = RecordVerdicts(file);
    ASSERT_TRUE(sound && sound->walk && sound->quick) << name;
    const size_t from = 24; // the header's strings, nodes and longest
    const size_t step = std::max<size_t>(1, (file.size() - from) / 600);
    for (size_t at = from; at < file.size(); at += step) {
      if (at >= 44 && at < 56 + 32 * Get(file, 44, 4)) {
        continue; // the section count, the checksum and the table
      }
      for (size_t k = 0; k < std::size(changes); ++k) {
        std::string f = file;
        changes[k](f[at]);
        Resum(f);
        if (const std::optional<Verdicts> v = RecordVerdicts(f)) {
          ASSERT_EQ(v->quick, v->walk)
              << name << ", byte " << at << ", change " << k;
        }
      }
    }
  }
}

} // namespace
