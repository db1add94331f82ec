// Damaged files: each fault of a table refused by Load, Open or Verify with
// its message, a damaged snapshot queried and saved again without harm;
// every byte of a file changed, and a node section cut at every byte.
#include "FileTestSupport.h"
#include "TreeTestSupport.h"
#include "support/StringTreeCheck.h"
#include "support/TreeAccess.h"
#include "tree/StringTreeSnapshot.h"
#include "tree/file/RecordFault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A case of kDamage (FileTestSupport.cpp) a test.
class DamagedFile : public testing::TestWithParam<size_t> {};

TEST_P(DamagedFile, IsRefusedWithItsFault) {
  const Damage &damage = kDamage[GetParam()];
  std::string bytes = VictimFile(damage.victim);
  damage.harm(bytes);
  std::istringstream in(bytes);
  EXPECT_NE(FormatErrorOf([&] { CStringTree::Load(in); }).find(damage.message),
            std::string::npos)
      << FormatErrorOf([&] {
           std::istringstream again(bytes);
           CStringTree::Load(again);
         });
  const TempDir dir;
  const std::string path = (dir.Path() / "d.tree").string();
  WriteFile(path, bytes);
  const std::string opening =
      FormatErrorOf([&] { CStringTreeSnapshot::Open(path.c_str()); });
  if (damage.byOpen) {
    EXPECT_NE(opening.find(damage.message), std::string::npos) << opening;
    return;
  }
  ASSERT_EQ(opening, "no error");
  const CStringTreeSnapshot snapshot = CStringTreeSnapshot::Open(path.c_str());
  const std::string verifying = FormatErrorOf([&] { snapshot.Verify(); });
  EXPECT_NE(verifying.find(damage.message), std::string::npos) << verifying;
  // Queries give some answer or a FormatError, and read nothing outside the
  // file (the sanitizer build checks that).
  FormatErrorOf([&] {
    for (const char *text : {"xab", "XAC", "xa", "", "xabcz"}) {
      Answers(snapshot, text);
      snapshot.TopByCount(text, 2);
      snapshot.TopByValue(text, 2);
      snapshot.Near(text, 2);
      snapshot.CompleteNear(text, 1, 2);
    }
    snapshot.ForEachMatching("*", [](const Entry &) { return true; });
    Walk(snapshot);
  });
  // Saved again, it is refused as Verify refuses it, and no file is left.
  const std::string again = (dir.Path() / "again.tree").string();
  EXPECT_EQ(FormatErrorOf([&] { snapshot.Save(again.c_str()); }), verifying);
  std::ostringstream out;
  EXPECT_EQ(FormatErrorOf([&] { snapshot.Save(out); }), verifying);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

// A fault in how a version 3 record reads (one reader serves them all) is
// named alike by Verify, by a walk over the snapshot's general view and by
// the lean descent of exact lookups, which one of the file's strings,
// looked up, meets.
TEST(DamagedFileReaders, NameARecordFaultAlike) {
  namespace fault = stringtree::detail::file::fault;
  const std::vector<std::string> readerFaults = {fault::kOverrun,
                                                 fault::kOverlong,
                                                 fault::kOutsidePool,
                                                 fault::kMarkerPastList,
                                                 fault::kCountRange,
                                                 fault::kCountBoundRange,
                                                 fault::kOffsetsInShortList,
                                                 fault::kBranchInRun,
                                                 fault::kChildOutside};
  size_t cases = 0;
  for (const Damage &damage : kDamage) {
    if (damage.byOpen ||
        std::find(readerFaults.begin(), readerFaults.end(), damage.message) ==
            readerFaults.end() ||
        (damage.victim != Victim::kVersion3 &&
         damage.victim != Victim::kPooled)) {
      continue;
    }
    SCOPED_TRACE(damage.name);
    ++cases;
    const std::string sound = VictimFile(damage.victim);
    std::string bytes = sound;
    damage.harm(bytes);
    const TempDir dir;
    const std::string path = (dir.Path() / "d.tree").string();
    WriteFile(path, bytes);
    const CStringTreeSnapshot snapshot =
        CStringTreeSnapshot::Open(path.c_str());
    const std::string verifying = FormatErrorOf([&] { snapshot.Verify(); });
    EXPECT_NE(verifying.find(damage.message), std::string::npos) << verifying;
    EXPECT_EQ(FormatErrorOf([&] { Walk(snapshot); }), verifying);
    std::istringstream in(sound);
    bool met = false;
    for (const Row &row : Walk(CStringTree::Load(in))) {
      const std::string finding =
          FormatErrorOf([&] { snapshot.Find(std::get<0>(row)); });
      EXPECT_TRUE(finding == "no error" ||
                  finding.find(damage.message) != std::string::npos)
          << std::get<0>(row) << ": " << finding;
      met |= finding != "no error";
    }
    EXPECT_TRUE(met);
  }
  EXPECT_GT(cases, 0u);
}

// A lookup that steps over a leaf of a run to reach a later one holds the
// skipped leaf's count to its range, as Verify does: "a" with a count of 0
// before "b".
TEST(DamagedFileReaders, HoldASkippedLeafsCountToItsRange) {
  CStringTree tree;
  AddAll(tree, {"a", "b", "b"});
  std::string bytes = SavedBytes(tree);
  // The root: 2 children, a run of leaves, 'a' 'b', its bound 2; then the
  // leaves "a" (count 1) and "b" (count 2).
  ASSERT_EQ(bytes.substr(kNodes, 8), std::string("\x02"
                                                 "ab\x02\x80\x01\x80\x02",
                                                 8));
  bytes[kNodes + 5] = 0;
  Resum(bytes);
  const TempDir dir;
  const std::string path = (dir.Path() / "d.tree").string();
  WriteFile(path, bytes);
  const CStringTreeSnapshot snapshot = CStringTreeSnapshot::Open(path.c_str());
  for (const auto &ask : std::vector<std::function<void()>>{
           [&] { snapshot.Verify(); }, [&] { snapshot.Find("b"); },
           [&] { snapshot.Find("B", false); },
           [&] { snapshot.LongestPrefixOf("bb"); }}) {
    EXPECT_NE(FormatErrorOf(ask).find("count out of range"), std::string::npos)
        << FormatErrorOf(ask);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, DamagedFile,
                         testing::Range<size_t>(0, std::size(kDamage)),
                         DamageName);

// Every string under prefix, with its count and value, listed by trie.
template <typename Trie>
std::vector<Row> Listed(const Trie &trie, const std::string &prefix) {
  std::vector<Row> rows;
  trie.ForEachWithPrefix(prefix, [&rows](const Entry &e) {
    rows.emplace_back(std::string(e.text), e.count, e.value);
    return true;
  });
  return rows;
}

// A snapshot's prefix listing reads a branch's records one after another:
// on a file damaged at any byte and not verified it lists something or
// throws FormatError, never reading outside the mapping (the sanitizers'
// build); on one that still verifies it lists what the loaded tree lists.
TEST(DamagedFileSweep, PrefixListingOfADamagedSnapshotStaysInTheFile) {
  const TempDir dir;
  const std::string path = (dir.Path() / "t.tree").string();
  size_t verified = 0;
  for (const size_t which : {size_t{2}, size_t{6}}) {
    for (const bool sorted : {true, false}) {
      CStringTree tree(sorted);
      kTrees[which].fill(tree);
      const std::string file = SavedBytes(tree);
      const size_t from = 56 + 32 * Get(file, 44, 4); // the sections
      const size_t step = std::max<size_t>(1, (file.size() - from) / 300);
      for (size_t at = from; at < file.size(); at += step) {
        for (const char change : {'\x00', '\x01', '\x40', '\x80'}) {
          std::string f = file;
          f[at] = static_cast<char>(change == 0 ? 0 : f[at] ^ change);
          Resum(f);
          WriteFile(path, f);
          CStringTreeSnapshot mapped;
          try {
            mapped = CStringTreeSnapshot::Open(path.c_str());
          } catch (const stringtree::FormatError &) {
            continue; // refused at once (the padding, the sections' places)
          }
          bool sound = true;
          try {
            mapped.Verify();
          } catch (const stringtree::FormatError &) {
            sound = false;
          }
          for (const std::string prefix : {"", "u", "usr/lib/", "in", "T"}) {
            try {
              const std::vector<Row> rows = Listed(mapped, prefix);
              if (sound) {
                EXPECT_EQ(rows, Listed(CStringTree::Load(path.c_str()), prefix))
                    << "byte " << at;
              }
            } catch (const stringtree::FormatError &) {
              EXPECT_FALSE(sound) << "byte " << at;
            }
          }
          verified += sound;
        }
      }
    }
  }
  EXPECT_GT(verified, 0u); // some changes leave a sound file (values, counts)
}

// A build reads a node section only up to its end, whatever its records
// say: cut short at any byte, with the zero bytes after the cut, it throws
// FormatError; whole, it gives the tree.
TEST(DamagedFileSweep, ABuildFromACutNodeSectionThrows) {
  for (const bool sorted : {true, false}) {
    CStringTree tree(sorted);
    for (int b = 1; b < 40; ++b) { // wide lists, with an index
      tree.Add(std::string{'w', static_cast<char>(b * 3)});
    }
    AddAll(tree, {"", "in", "inn", "int", "into", "tea", "ten", "ten",
                  LongText('l', 70), LongText('m', 300) + "x"});
    tree.SetValue("inn", 300);
    const std::string file = SavedBytes(tree);
    ASSERT_EQ(Get(file, 44, 4), 1u); // the node section alone
    const size_t nodes = Get(file, 56 + 16, 8);
    for (size_t kept = 0; kept < nodes; ++kept) {
      EXPECT_THROW(TreeAccess::BuildFromCutNodes(file, kept),
                   stringtree::FormatError)
          << kept << " of " << nodes << " bytes";
    }
    const CStringTree whole = TreeAccess::BuildFromCutNodes(file, nodes);
    EXPECT_EQ(CheckInvariants(whole), "");
    EXPECT_EQ(Walk(whole), Walk(tree));
  }
}

} // namespace
