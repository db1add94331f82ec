// What the tree file tests share: a saved tree's bytes, every answer a
// trie gives, the trees they save, small files laid out byte by byte, the
// bytes' fields read and written, and the table of damaged files.
#ifndef STRINGTREE_TESTS_FILETESTSUPPORT_H
#define STRINGTREE_TESTS_FILETESTSUPPORT_H

#include "tree/FormatError.h"
#include "tree/StringTree.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using Entry = CStringTree::Entry;

std::string SavedBytes(const CStringTree &tree);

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

// A tree to save, filled by a function.
struct TreeCase {
  const char *name;
  std::function<void(CStringTree &)> fill;
};

std::string LongText(char c, size_t n);

// Trees of every kind the format holds: empty, the empty string alone,
// words with case, counts and values, bytes 0x80 to 0xFF, long labels, wide
// lists, pooled tails.
extern const std::vector<TreeCase> kTrees;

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
// damage in kDamage is to that file unless a case names another version.
CStringTree SmallTree();
std::string Version1SmallFile();
// The same of version 2 (each branch's bounds before its payload):
//   0  root: 00 01 'x', bound 02
//   4  "xa": 01 02 'a' 'b' 'c', offset 07, bound 02
//   11 "xab": 18 01 'c', bound 01, the end marker's count 01
//   16 "xabc": 80 01
//   18 "xac": 80 02
std::string Version2SmallFile();
// The same of version 3, as docs/FORMAT.md lays it out:
//   0  root: 01 (1 labelled child, no offsets) 'x', bound 02
//   3  "xa": 16 (offsets of 1 byte, a one-byte tail, 2 children) 'a',
//      'b' 'c', offset 06, bound 02
//   9  "xab": 41 (an end marker, 1 child) 'c', bound 01, the end marker's
//      count 01
//   13 "xabc": 80 01
//   15 "xac": 80 02
std::string Version3SmallFile();
constexpr size_t kNodes = 56 + 32; // the node section's offset
// A file of version 3 with a label pool: "a/read.me" and "b/read.me" share
// the tail "/read.me", which is stored once after the node section.
//   0  root: 02 (no offsets: a run of leaves, 2 children) 'a' 'b'
//   3  "a/read.me": C8 (a leaf, its tail of 8 bytes pooled) 00, its offset
//   5  "b/read.me": C8 00
//   7  16 zero bytes, then the pool: "/read.me"
CStringTree PooledTree();
std::string PooledFile();
constexpr size_t kPooledNodes = 56 + 2 * 32;
constexpr size_t kPool = kPooledNodes + 7 + 16;

// The little-endian field of width bytes at at.
uint64_t Get(const std::string &f, size_t at, size_t width);
void Put(std::string &f, size_t at, uint64_t v, size_t width);

// Damage the checksums would catch first gets fresh checksums: the header's
// (its first 48 bytes, then the section table) and each section's.
void Resum(std::string &f);

// The file a damage harms.
enum class Victim { kVersion1, kVersion2, kVersion3, kPooled };

struct Damage {
  const char *name;
  std::function<void(std::string &)> harm;
  const char *message; // what the FormatError says
  bool byOpen;         // Open finds it; else only Verify and Load do
  Victim victim = Victim::kVersion1;
};

std::string VictimFile(Victim victim);

// Damaged files, each with the fault it is refused with.
extern const std::vector<Damage> kDamage;

// The name of a case of kDamage as a test name.
std::string DamageName(const testing::TestParamInfo<size_t> &info);

// The message of the FormatError f throws, or "no error".
template <typename F> std::string FormatErrorOf(F &&f) {
  try {
    f();
  } catch (const stringtree::FormatError &e) {
    return e.what();
  }
  return "no error";
}

#endif
