// Tree files: a saved tree, loaded again or mapped, answers every query as
// the tree did; damaged files are refused with the fault they hold; saving
// to a path is atomic.
#include "TreeTestSupport.h"
#include "support/StringTreeCheck.h"
#include "support/TreeAccess.h"
#include "tree/StringTreeSnapshot.h"
#include "tree/file/FileCheck.h"
#include "tree/file/PackedCheck.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using Entry = CStringTree::Entry;

std::string SavedBytes(const CStringTree &tree) {
  std::ostringstream out;
  tree.Save(out);
  return out.str();
}

std::string DumpTreeText(const CStringTree &tree) {
  std::ostringstream out;
  tree.DumpTree(out);
  return out.str();
}

using Row = std::tuple<std::string, int32_t, uint32_t>;
template <typename Iterator> Row RowAt(const Iterator &it) {
  return Row(std::string(it.Text()), it.Count(), it.Value());
}

// Every string in list order, then backwards.
template <typename Trie> std::vector<Row> Walk(const Trie &trie) {
  std::vector<Row> rows;
  for (auto it = trie.begin(); it != trie.end(); ++it) {
    rows.push_back(RowAt(it));
  }
  for (auto it = trie.rbegin(); it != trie.rend(); ++it) {
    const Entry e = *it;
    rows.push_back(Row(e.text, e.count, e.value));
  }
  return rows;
}

// What a trie answers about text, in both case modes.
template <typename Trie>
std::vector<std::string> Answers(const Trie &trie, const std::string &text) {
  std::vector<std::string> out;
  for (const bool caseSensitive : {true, false}) {
    std::ostringstream line;
    const auto longest = trie.LongestPrefixOf(text, caseSensitive);
    line << trie.Find(text, caseSensitive) << ' '
         << trie.Contains(text, caseSensitive) << ' ' << longest.length << ','
         << longest.count << ',' << longest.value << " |";
    trie.ForEachWithPrefix(
        text,
        [&](const Entry &e) {
          line << ' ' << e.text << ':' << e.count << ':' << e.value;
          return true;
        },
        caseSensitive);
    line << " |";
    for (const auto &e : trie.PrefixRange(text, caseSensitive)) {
      line << ' ' << e.text;
    }
    out.push_back(line.str());
  }
  for (const char separator : {'/', 'a', '\x80'}) {
    const auto route = trie.LongestSegmentPrefixOf(text, separator);
    out.push_back(std::to_string(route.length) + ',' +
                  std::to_string(route.count) + ',' +
                  std::to_string(route.value));
  }
  const auto value = trie.Value(text);
  out.push_back(std::to_string(trie.CountIgnoringCase(text)) + ' ' +
                (value ? std::to_string(*value) : "none"));
  const auto at = trie.Locate(text);
  out.push_back(at != trie.end() ? std::string(at.Text()) : "end");
  if (trie.Sorted()) {
    const auto lower = trie.LowerBound(text), upper = trie.UpperBound(text);
    out.push_back((lower != trie.end() ? std::string(lower.Text()) : "end") +
                  " " +
                  (upper != trie.end() ? std::string(upper.Text()) : "end"));
  }
  return out;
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

struct TreeCase {
  const char *name;
  std::function<void(CStringTree &)> fill;
};

std::string LongText(char c, size_t n) { return std::string(n, c); }

const TreeCase kTrees[] = {
    {"empty", [](CStringTree &) {}},
    {"only the empty string", [](CStringTree &t) { t.Add(""); }},
    {"words with case, counts and values",
     [](CStringTree &t) {
       for (const char *s : {"Tea", "in", "in", "inn", "int", "into", "tea",
                             "ten", "TEN", "", "A", "a", "a"}) {
         t.Add(s);
       }
       t.SetValue("int", 77);
       t.SetValue("", 5);
       t.SetValue("TEN", 0xFFFFFFFFu);
     }},
    {"bytes 0x80 to 0xFF",
     [](CStringTree &t) {
       for (int b = 1; b < 256; ++b) {
         t.Add(std::string{static_cast<char>(b), 'q'});
         t.Add(std::string{'p', static_cast<char>(b)});
       }
     }},
    {"long labels",
     [](CStringTree &t) {
       t.Add(LongText('a', 30));
       t.Add(LongText('a', 31));
       t.Add(LongText('b', 300) + "x");
       t.Add(LongText('b', 300) + "y");
       t.Add(LongText('c', 70000));
     }},
    {"random strings with wide lists",
     [](CStringTree &t) {
       std::mt19937 random(7);
       for (int i = 0; i < 3000; ++i) {
         std::string s(1 + random() % 12, ' ');
         for (char &c : s) {
           c = static_cast<char>(1 + random() % 255);
         }
         t.Add(s);
         if (i % 7 == 0) {
           t.Add(s);
           t.SetValue(s, static_cast<uint32_t>(random()));
         }
       }
     }},
    // Folder and file names repeated under many folders: pooled tails, one
    // longer than a leaf's head can say, on leaves and on branches.
    {"file paths whose names repeat",
     [](CStringTree &t) {
       const std::string longName = LongText('n', 80) + ".txt";
       for (const char *top : {"usr", "opt", "srv", "home", "var"}) {
         for (const char *mid : {"lib", "share", "local"}) {
           const std::string folder = std::string(top) + "/" + mid;
           for (const char *name :
                {"/python3/site.py", "/python3/README", "/readme.txt"}) {
             t.Add(folder + name);
           }
           t.Add(folder + "/" + longName);
           t.Add(folder + "/" + longName + "/x");
         }
       }
       t.SetValue("usr/lib/readme.txt", 9);
     }},
};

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

// A file of many of the writer's chunks, with a record longer than one, is
// written whole wherever it goes: to a path, to a stream through a spool
// file, and to a stream in memory when no spool file can be made.
TEST(TreeFile, AFileOfManyChunksIsWrittenWholeToEveryTarget) {
  CStringTree tree;
  const std::string longest = LongText('d', 9 << 20) + "!";
  tree.Add(longest);
  tree.Add(longest.substr(0, 5 << 20));
  for (int i = 0; i < 60000; ++i) {
    tree.Add("k" + std::to_string(i * 7919 % 100003) + "/" + std::to_string(i));
  }
  const TempDir dir;
  const std::string path = (dir.Path() / "t.tree").string();
  tree.Save(path.c_str());
  const std::string file = ReadFile(path);
  ASSERT_GT(file.size(), size_t{9} << 20);
  EXPECT_EQ(SavedBytes(tree), file);
  {
    const char *old = std::getenv("TMPDIR");
    const std::string kept = old ? old : "";
    ::setenv("TMPDIR", (dir.Path() / "missing").c_str(), 1);
    EXPECT_EQ(SavedBytes(tree), file);
    old ? ::setenv("TMPDIR", kept.c_str(), 1) : ::unsetenv("TMPDIR");
  }
  CStringTreeSnapshot::Open(path.c_str()).Verify();
  const CStringTree loaded = CStringTree::Load(path.c_str());
  EXPECT_EQ(CheckInvariants(loaded), "");
  EXPECT_EQ(loaded.Size(), tree.Size());
  EXPECT_EQ(loaded.Find(longest), 1);
  EXPECT_EQ(SavedBytes(loaded), file);
}

TEST(TreeFile, CountsAndValuesAreLeftOutWhenTheySayNothing) {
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

TEST(TreeFile, SnapshotIteratorsWorkWithStandardAlgorithms) {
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

TEST(TreeFile, BoundsNeedASortedFile) {
  CStringTree tree(false);
  tree.Add("x");
  const TempDir dir;
  const std::string path = (dir.Path() / "u.tree").string();
  tree.Save(path.c_str());
  const CStringTreeSnapshot snapshot = CStringTreeSnapshot::Open(path.c_str());
  EXPECT_THROW(snapshot.LowerBound("x"), std::logic_error);
  EXPECT_FALSE(snapshot.Sorted());
}

// --- Damaged files.

// A file of the strings "xab", "xabc" and "xac" (twice). Its node records,
// from the node section's start:
//   0  root: head 00, 1 labelled child, first byte 'x'
//   3  "xa": head 01 (a tail of 1), 2 children, tail 'a', first 'b' 'c',
//      offset 06 of "xac" from the end of this record
//   9  "xab": head 18 (an end marker, a run of leaves), 1 labelled child,
//      first 'c', the end marker's count 1
//   13 "xabc": head 80 (a leaf), count 1
//   15 "xac": head 80, count 2
// The file is of format version 1, as an older library wrote it; the
// damage below is to that file unless a case names another version.
CStringTree SmallTree() {
  CStringTree tree;
  AddAll(tree, {"xab", "xabc", "xac", "xac"});
  return tree;
}
std::string SmallFile() { return TreeAccess::FileWithoutBounds(SmallTree()); }
// The same of version 2 (each branch's bounds before its payload):
//   0  root: 00 01 'x', bound 02
//   4  "xa": 01 02 'a' 'b' 'c', offset 07, bound 02
//   11 "xab": 18 01 'c', bound 01, the end marker's count 01
//   16 "xabc": 80 01
//   18 "xac": 80 02
std::string Version2SmallFile() {
  return TreeAccess::FileOfVersion2(SmallTree());
}
// The same of version 3, as docs/FORMAT.md lays it out:
//   0  root: 01 (1 labelled child, no offsets) 'x', bound 02
//   3  "xa": 16 (offsets of 1 byte, a one-byte tail, 2 children) 'a',
//      'b' 'c', offset 06, bound 02
//   9  "xab": 41 (an end marker, 1 child) 'c', bound 01, the end marker's
//      count 01
//   13 "xabc": 80 01
//   15 "xac": 80 02
std::string CurrentSmallFile() { return SavedBytes(SmallTree()); }
constexpr size_t kNodes = 56 + 32; // the node section's offset
// A file of version 3 with a label pool: "a/read.me" and "b/read.me" share
// the tail "/read.me", which is stored once after the node section.
//   0  root: 02 (no offsets: a run of leaves, 2 children) 'a' 'b'
//   3  "a/read.me": C8 (a leaf, its tail of 8 bytes pooled) 00, its offset
//   5  "b/read.me": C8 00
//   7  16 zero bytes, then the pool: "/read.me"
CStringTree PooledTree() {
  CStringTree tree;
  AddAll(tree, {"a/read.me", "b/read.me"});
  return tree;
}
std::string PooledFile() { return SavedBytes(PooledTree()); }
constexpr size_t kPooledNodes = 56 + 2 * 32;
constexpr size_t kPool = kPooledNodes + 7 + 16;

uint64_t Get(const std::string &f, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) {
    v |= uint64_t{static_cast<unsigned char>(f[at + i])} << (8 * i);
  }
  return v;
}
void Put(std::string &f, size_t at, uint64_t v, size_t width) {
  for (size_t i = 0; i < width; ++i) {
    f[at + i] = static_cast<char>(v >> (8 * i));
  }
}

// The file a damage harms.
enum class Victim { kVersion1, kVersion2, kVersion3, kPooled };

struct Damage {
  const char *name;
  std::function<void(std::string &)> harm;
  const char *message; // what the FormatError says
  bool byOpen;         // Open finds it; else only Verify and Load do
  Victim victim = Victim::kVersion1;
};

std::string VictimFile(Victim victim) {
  switch (victim) {
  case Victim::kVersion1:
    return SmallFile();
  case Victim::kVersion2:
    return Version2SmallFile();
  case Victim::kVersion3:
    return CurrentSmallFile();
  case Victim::kPooled:
    break;
  }
  return PooledFile();
}

// Damage the checksums would catch first gets fresh checksums: the header's
// (its first 48 bytes, then the section table) and each section's.
void Resum(std::string &f) {
  const size_t count = Get(f, 44, 4);
  const size_t table = std::min(count * 32, f.size() - 56);
  for (size_t i = 0; (i + 1) * 32 <= table; ++i) {
    const size_t entry = 56 + i * 32;
    const uint64_t at = Get(f, entry + 8, 8), size = Get(f, entry + 16, 8);
    if (at <= f.size() && size <= f.size() - at) {
      Put(f, entry + 24, XXH3_64bits(f.data() + at, size), 8);
    }
  }
  std::string summed = f.substr(0, 48) + f.substr(56, table);
  Put(f, 48, XXH3_64bits(summed.data(), summed.size()), 8);
}

const Damage kDamage[] = {
    {"empty file", [](std::string &f) { f.clear(); }, "too short", true},
    {"bad magic", [](std::string &f) { f[1] = 's'; }, "no magic number", true},
    {"newer major version",
     [](std::string &f) {
       Put(f, 8, 4, 2);
       Put(f, 10, 3, 2);
     },
     "format version 4.3 is not supported: this reader knows version 3.0 "
     "and older",
     true},
    {"major version 0",
     [](std::string &f) {
       Put(f, 8, 0, 2);
       Resum(f);
     },
     "format version 0.0 is not supported", true},
    {"truncated after the header", [](std::string &f) { f.resize(56); },
     "file of 56 bytes, the header says", true},
    {"truncated in the table", [](std::string &f) { f.resize(70); },
     "file of 70 bytes, the header says", true},
    {"truncated after the table", [](std::string &f) { f.resize(kNodes); },
     "bytes, the header says", true},
    {"truncated in the nodes", [](std::string &f) { f.resize(kNodes + 5); },
     "bytes, the header says", true},
    {"truncated in the padding", [](std::string &f) { f.pop_back(); },
     "bytes, the header says", true},
    {"appended bytes", [](std::string &f) { f += "junk"; },
     "bytes after the end: the header says the file holds", true},
    {"header byte flipped", [](std::string &f) { f[24] ^= 1; },
     "header checksum mismatch", true},
    {"unknown flag",
     [](std::string &f) {
       Put(f, 12, Get(f, 12, 4) | 0x100, 4);
       Resum(f);
     },
     "unknown flags", true},
    {"section past the end",
     [](std::string &f) {
       Put(f, 56 + 16, 1000, 8);
       Resum(f);
     },
     "section outside the file", true},
    {"section table too long",
     [](std::string &f) {
       Put(f, 44, 1u << 20, 4);
       Resum(f);
     },
     "section table outside the file", true},
    {"padding not zero",
     [](std::string &f) {
       f[f.size() - 3] = 1;
       Resum(f);
     },
     "padding not zero", true},
    {"node byte flipped", [](std::string &f) { f[kNodes + 5] ^= 0x20; },
     "checksum mismatch of the nodes section", false},
    {"NUL in a label",
     [](std::string &f) {
       f[kNodes + 5] = '\0';
       Resum(f);
     },
     "NUL in a label", false},
    {"first bytes out of order",
     [](std::string &f) {
       std::swap(f[kNodes + 6], f[kNodes + 7]);
       Resum(f);
     },
     "first bytes out of order", false},
    {"first byte repeated",
     [](std::string &f) {
       f[kNodes + 7] = 'b';
       Resum(f);
     },
     "first byte repeated in a list", false},
    {"child pointing past its parent",
     [](std::string &f) {
       f[kNodes + 8] = 0x40;
       Resum(f);
     },
     "a child outside its parent's range", false},
    {"child starting where its sibling does (a loop)",
     [](std::string &f) {
       f[kNodes + 8] = 0;
       Resum(f);
     },
     "a child outside its parent's range", false},
    {"uncompressed node",
     [](std::string &f) {
       f[kNodes + 4] = 1;
       Resum(f);
     },
     "fewer than two children", false},
    {"empty label",
     [](std::string &f) {
       f[kNodes + 2] = '\0';
       Resum(f);
     },
     "an empty label below the root", false},
    {"branch in a list of leaves",
     [](std::string &f) {
       f[kNodes] = 0x08; // the root says its children are leaves
       Resum(f);
     },
     "a branch in a list of leaves", false},
    {"zero count",
     [](std::string &f) {
       f[kNodes + 16] = 0;
       Resum(f);
     },
     "count out of range", false},
    {"record overrunning its range",
     [](std::string &f) {
       f[kNodes + 3] = 0x07; // a long tail: then its length, 2, then a
                             // list of 'a' (97) children
       Resum(f);
     },
     "record overruns its range", false},
    {"more strings than the header says",
     [](std::string &f) {
       Put(f, 24, 1, 8);
       Resum(f);
     },
     "more strings than the header says", false},
    {"fewer strings than the header says",
     [](std::string &f) {
       Put(f, 24, 4, 8);
       Resum(f);
     },
     "fewer strings than the header says", false},
    {"bound below a count",
     [](std::string &f) {
       f[kNodes + 3] = 1; // the root's: "xac" counts 2
       Resum(f);
     },
     "a count or value above its parent's bound", false, Victim::kVersion2},
    {"bound above every count",
     [](std::string &f) {
       f[kNodes + 3] = 5; // the root's
       Resum(f);
     },
     "a bound above every count or value below it", false, Victim::kVersion2},
    {"bound below its end marker's count",
     [](std::string &f) {
       f[kNodes + 14] = 0; // "xab"'s
       Resum(f);
     },
     "a count or value above its parent's bound", false, Victim::kVersion2},
    // Version 3: the packed heads, the widths taken from the ranges, the
    // label pool.
    {"packed: list length past the record",
     [](std::string &f) {
       f[kNodes] = 0x00; // the root's list length follows: 'x', 120
       Resum(f);
     },
     "record overruns its range", false, Victim::kVersion3},
    {"packed: child pointing past its parent",
     [](std::string &f) {
       f[kNodes + 7] = 0x40; // "xa"'s offset of "xac"
       Resum(f);
     },
     "a child outside its parent's range", false, Victim::kVersion3},
    {"packed: branch in a list of leaves",
     [](std::string &f) {
       f[kPooledNodes + 3] = 0x00; // a branch with no children
       Resum(f);
     },
     "a branch in a list of leaves", false, Victim::kPooled},
    {"packed: offsets in a list of one",
     [](std::string &f) {
       f[kNodes] = 0x11; // the root says W 1 with its one child
       Resum(f);
     },
     "offsets in a list of fewer than two children", false, Victim::kVersion3},
    {"packed: end marker lost",
     [](std::string &f) {
       f[kNodes + 9] = 0x01; // "xab" without its end marker: 1 child
       Resum(f);
     },
     "fewer than two children", false, Victim::kVersion3},
    {"packed: uncompressed node",
     [](std::string &f) {
       // "xab" without its end marker, so with one child: its count goes,
       // "xac" moves one byte nearer, and the sizes and totals follow.
       f.erase(kNodes + 12, 1);
       f[kNodes + 9] = 0x01;
       f[kNodes + 7] = 0x05;
       Put(f, 16, f.size(), 8);
       Put(f, 56 + 16, Get(f, 56 + 16, 8) - 1, 8);
       Put(f, 24, 2, 8);
       Put(f, 32, 4, 8);
       Resum(f);
     },
     "a node with fewer than two children below the root", false,
     Victim::kVersion3},
    {"packed: bound below a count",
     [](std::string &f) {
       f[kNodes + 2] = 1; // the root's: "xac" counts 2
       Resum(f);
     },
     "a count or value above its parent's bound", false, Victim::kVersion3},
    {"pooled: reference past the pool",
     [](std::string &f) {
       f[kPooledNodes + 4] = 0x01; // "/read.me" at 1 would end past it
       Resum(f);
     },
     "label outside the label pool", false, Victim::kPooled},
    {"pooled: NUL in a pooled label",
     [](std::string &f) {
       f[kPool + 2] = '\0';
       Resum(f);
     },
     "NUL in the label section at offset 145", false, Victim::kPooled},
    {"pooled: pool byte flipped", [](std::string &f) { f[kPool + 2] ^= 1; },
     "checksum mismatch of the labels section", false, Victim::kPooled},
    {"pooled: two label pools",
     [](std::string &f) {
       Put(f, 56, 2, 4); // the node section's entry now says labels
       Resum(f);
     },
     "two labels sections", true, Victim::kPooled},
};

class DamagedFile : public testing::TestWithParam<size_t> {};

template <typename F> std::string FormatErrorOf(F &&f) {
  try {
    f();
  } catch (const stringtree::FormatError &e) {
    return e.what();
  }
  return "no error";
}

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

INSTANTIATE_TEST_SUITE_P(Faults, DamagedFile,
                         testing::Range<size_t>(0, std::size(kDamage)),
                         [](const testing::TestParamInfo<size_t> &info) {
                           std::string name = kDamage[info.param].name;
                           for (char &c : name) {
                             c = std::isalnum(static_cast<unsigned char>(c))
                                     ? c
                                     : '_';
                           }
                           return name;
                         });

// --- The quick check of version 3 records (PackedCheck.h).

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

TEST_P(DamagedFile, QuickCheckOfRecordsDecidesAsTheWalk) {
  const Damage &damage = kDamage[GetParam()];
  std::string bytes = VictimFile(damage.victim);
  damage.harm(bytes);
  if (const std::optional<Verdicts> v = RecordVerdicts(bytes)) {
    EXPECT_EQ(v->quick, v->walk);
  }
}

// Each byte of a version 3 file from the header's totals on (node section,
// padding, label section), changed in a dozen ways with the checksums made
// right again: the quick pass passes exactly the files the walk passes.
// Long files have every k-th byte changed, about 600 of them.
TEST(QuickRecordCheck, DecidesAsTheWalkWhateverByteIsChanged) {
  std::vector<std::pair<std::string, std::string>> files = {
      {"small", CurrentSmallFile()}, {"pooled", PooledFile()}};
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
TEST(TreeFile, PrefixListingOfADamagedSnapshotStaysInTheFile) {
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

TEST(TreeFile, TheCurrentSmallFileIsLaidOutAsFormatMdSays) {
  const std::string f = CurrentSmallFile();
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

TEST(TreeFile, ThePooledFileIsLaidOutAsFormatMdSays) {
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
TEST(TreeFile, TheLabelSectionHoldsTheTailsThatPayMostReferredFirst) {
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

// A build reads a node section only up to its end, whatever its records
// say: cut short at any byte, with the zero bytes after the cut, it throws
// FormatError; whole, it gives the tree.
TEST(TreeFile, ABuildFromACutNodeSectionThrows) {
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

TEST(TreeFile, TheVersion2SmallFileIsLaidOutAsItsTableSays) {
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

TEST(TreeFile, TheSmallFileIsLaidOutAsItsTableSays) {
  const std::string f = SmallFile();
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

TEST(TreeFile, ANewerMinorVersionAndAnUnknownSectionAreRead) {
  std::string f = SmallFile();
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

// An endless input that begins with prefix and then repeats a byte, and
// counts how many bytes were taken from it.
class EndlessInput : public std::streambuf {
public:
  explicit EndlessInput(std::string start) : prefix(std::move(start)) {}
  size_t taken = 0;

protected:
  int_type underflow() override {
    current = taken < prefix.size() ? prefix[taken] : 'x';
    setg(&current, &current, &current + 1);
    return traits_type::to_int_type(current);
  }
  int_type uflow() override {
    const int_type c = underflow();
    ++taken;
    gbump(1);
    return c;
  }
  std::streamsize xsgetn(char *into, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) {
      into[i] = taken < prefix.size() ? prefix[taken] : 'x';
      ++taken;
    }
    return n;
  }

private:
  std::string prefix;
  char current = 0;
};

// Load reads the header first: an input that is not a tree file is read no
// further than the header, and a sound one no further than the length its
// header gives (and one byte, to see that it goes on).
TEST(TreeFile, LoadReadsNoFurtherThanTheHeaderAllows) {
  EndlessInput junk("");
  std::istream junkStream(&junk);
  EXPECT_NE(FormatErrorOf([&] {
              CStringTree::Load(junkStream);
            }).find("no magic number"),
            std::string::npos);
  EXPECT_LE(junk.taken, 56u);

  const std::string file = SmallFile();
  EndlessInput longer(file);
  std::istream longerStream(&longer);
  EXPECT_NE(FormatErrorOf([&] { CStringTree::Load(longerStream); })
                .find("bytes after the end: the header says the file holds " +
                      std::to_string(file.size()) + " bytes"),
            std::string::npos);
  EXPECT_EQ(longer.taken, file.size() + 1);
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

// --- Saving.

TEST(TreeFile, SaveToAPathItCannotWriteNamesThePath) {
  CStringTree tree;
  tree.Add("a");
  try {
    tree.Save("/nonexistent-folder/t.tree");
    FAIL() << "no error";
  } catch (const std::system_error &e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/t.tree"),
              std::string::npos)
        << e.what();
  }
  std::ofstream closed; // never opened: every write fails
  EXPECT_THROW(tree.Save(closed), std::system_error);
  EXPECT_THROW(CStringTree::Load("/nonexistent-folder/t.tree"),
               std::system_error);
}

// A stream that has failed already (a file that never opened, a read past
// its end) is an input error, not a file too short to be a tree file.
TEST(TreeFile, LoadFromAStreamThatFailedIsAnInputError) {
  std::ifstream unopened("/nonexistent-folder/t.tree");
  EXPECT_THROW(CStringTree::Load(unopened), std::system_error);
  std::istringstream drained(SmallFile());
  std::string all((std::istreambuf_iterator<char>(drained)), {});
  drained.get(); // past the end: eof and fail
  EXPECT_THROW(CStringTree::Load(drained), std::system_error);
}

// A FIFO is refused at once, not waited on, by a message that says what is
// wrong and nothing else, with a code that compares as EINVAL.
TEST(TreeFile, APathThatIsNotARegularFileIsSaidToBeOne) {
  const TempDir dir;
  const std::string fifo = (dir.Path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string pipeLink = (dir.Path() / "pipe").string();
  ASSERT_EQ(symlink(("/proc/self/fd/" + std::to_string(ends[1])).c_str(),
                    pipeLink.c_str()),
            0);
  CStringTree tree;
  tree.Add("a");
  struct Case {
    const char *what;
    std::function<void()> run;
    std::string message;
  };
  const Case cases[] = {
      {"Open", [&] { CStringTreeSnapshot::Open(fifo.c_str()); },
       fifo + ": not a regular file"},
      {"Load", [&] { CStringTree::Load(fifo.c_str()); },
       fifo + ": not a regular file"},
      {"Save", [&] { tree.Save(fifo.c_str()); },
       "saving over " + fifo + ": not a regular file"},
      // A link into /proc, as /dev/stdout is, names a pipe that has no path.
      {"Save through /proc", [&] { tree.Save(pipeLink.c_str()); },
       "saving over " + pipeLink + ": not a regular file"},
  };
  for (const Case &c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::system_error &e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
      EXPECT_EQ(e.code(), std::errc::invalid_argument) << c.what;
    }
  }
  close(ends[0]);
  close(ends[1]);
}

// A stream buffer that runs out of memory on its first read or write.
class ExhaustedBuffer : public std::streambuf {
protected:
  int_type overflow(int_type) override { throw std::bad_alloc(); }
  std::streamsize xsputn(const char *, std::streamsize) override {
    throw std::bad_alloc();
  }
  int_type underflow() override { throw std::bad_alloc(); }
  std::streamsize xsgetn(char *, std::streamsize) override {
    throw std::bad_alloc();
  }
};

// Out of memory in the caller's stream is out of memory, not an
// input/output error; the stream's own exception mask is left as it was.
TEST(TreeFile, AStreamOutOfMemoryThrowsBadAlloc) {
  CStringTree tree;
  tree.Add("a");
  ExhaustedBuffer buffer;
  std::ostream out(&buffer);
  EXPECT_THROW(tree.Save(out), std::bad_alloc);
  EXPECT_EQ(out.exceptions(), std::ios::goodbit);
  std::istream in(&buffer);
  EXPECT_THROW(CStringTree::Load(in), std::bad_alloc);
  EXPECT_EQ(in.exceptions(), std::ios::goodbit);
}

// What a save does to each kind of path: a regular file is replaced and
// keeps its mode, a missing one is made, a symbolic link (even a dangling
// one) stays a link and its target is written; a FIFO and a folder are
// refused, unchanged, with no new file left beside them.
TEST(TreeFile, SaveReplacesOnlyRegularFilesAndFollowsLinks) {
  CStringTree tree;
  tree.Add("saved");
  const std::string bytes = SavedBytes(tree);
  const TempDir dir;
  auto at = [&dir](const char *name) { return (dir.Path() / name).string(); };
  WriteFile(at("private.tree"), "old");
  ASSERT_EQ(chmod(at("private.tree").c_str(), 0600), 0);
  WriteFile(at("target.tree"), "old");
  ASSERT_EQ(symlink("target.tree", at("link.tree").c_str()), 0);
  ASSERT_EQ(symlink("made.tree", at("dangling.tree").c_str()), 0);
  ASSERT_EQ(mkfifo(at("fifo.tree").c_str(), 0600), 0);
  std::filesystem::create_directory(at("folder.tree"));
  // A copy of the null device, where the system lets a process make one.
  const bool device =
      mknod(at("device.tree").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;

  struct SaveCase {
    const char *path;    // where Save writes
    const char *written; // the file that then holds the tree, or null
  };
  std::vector<SaveCase> cases = {
      {"private.tree", "private.tree"}, {"new.tree", "new.tree"},
      {"link.tree", "target.tree"},     {"dangling.tree", "made.tree"},
      {"fifo.tree", nullptr},           {"folder.tree", nullptr},
  };
  if (device) {
    cases.push_back({"device.tree", nullptr});
  }
  for (const SaveCase &c : cases) {
    if (c.written == nullptr) {
      try {
        tree.Save(at(c.path).c_str());
        ADD_FAILURE() << c.path << ": no error";
      } catch (const std::system_error &e) {
        EXPECT_NE(std::string(e.what()).find(at(c.path)), std::string::npos)
            << e.what();
      }
      continue;
    }
    tree.Save(at(c.path).c_str());
    EXPECT_EQ(ReadFile(at(c.written)), bytes) << c.path;
  }
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::status(at("private.tree")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::is_symlink(at("link.tree")));
  EXPECT_TRUE(fs::is_symlink(at("dangling.tree")));
  EXPECT_TRUE(fs::is_fifo(at("fifo.tree")));
  EXPECT_TRUE(fs::is_directory(at("folder.tree")));
  EXPECT_TRUE(fs::is_empty(at("folder.tree")));
  EXPECT_TRUE(!device || fs::is_character_file(at("device.tree")));
  // Nothing else beside them: no temporary file was left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()),
                          fs::directory_iterator()),
            device ? 9 : 8);
}

// A folder the process may not write to: the save fails naming the path
// and leaves nothing. Run as a user without rights there (root, who may
// write anywhere, gives its rights up in a child process first).
TEST(TreeFile, SaveIntoAReadOnlyFolderFailsAndLeavesNothing) {
  const TempDir dir;
  const std::filesystem::path folder = dir.Path() / "read-only";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  const std::string path = (folder / "t.tree").string();
  CStringTree tree;
  tree.Add("a");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && setuid(65534) != 0) { // nobody
      _exit(3);
    }
    try {
      tree.Save(path.c_str());
    } catch (const std::system_error &e) {
      const bool named = std::string(e.what()).find(path) != std::string::npos;
      _exit(named && e.code() == std::errc::permission_denied ? 0 : 2);
    }
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  chmod(folder.c_str(), 0755); // for the folder's removal
}

// A save killed at any moment leaves the old file or the new one, whole,
// and nothing beside it, on a file system that makes unnamed files; a kill
// in the moment between naming the new file and renaming it leaves that
// name, which the next save removes.
TEST(TreeFile, ASaveKilledAnywhereLeavesAWholeFileAndNoOther) {
  const TempDir dir;
  const int probe = open(dir.Path().c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (probe < 0) {
    GTEST_SKIP() << "no unnamed files here: a killed save leaves its file";
  }
  close(probe);
  const std::string path = (dir.Path() / "kept.tree").string();
  CStringTree small, large;
  small.Add("old");
  small.Save(path.c_str());
  for (int i = 0; i < 200000; ++i) {
    large.Add("string number " + std::to_string(i));
  }
  const std::string before = SavedBytes(small), after = SavedBytes(large);
  std::mt19937 random(3);
  for (int round = 0; round < 30; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) {
        large.Save(path.c_str());
      }
    }
    usleep(static_cast<useconds_t>(random() % 20000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string now = ReadFile(path);
    ASSERT_TRUE(now == before || now == after) << "round " << round;
  }
  small.Save(path.c_str());
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

// A disk that fills up while the file is written: a file size limit makes
// every write past it fail, in a child process of its own.
TEST(TreeFile, AFailedSaveKeepsTheOldFileAndLeavesNoOther) {
  const TempDir dir;
  const std::string path = (dir.Path() / "keep.tree").string();
  CStringTree small, large;
  small.Add("old");
  small.Save(path.c_str());
  const std::string before = SavedBytes(small);
  for (int i = 0; i < 20000; ++i) {
    large.Add("string number " + std::to_string(i));
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      large.Save(path.c_str());
    } catch (const std::system_error &e) {
      _exit(std::string(e.what()).find(path) != std::string::npos ? 0 : 2);
    }
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

} // namespace
