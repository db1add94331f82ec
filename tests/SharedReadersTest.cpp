// Many threads reading one tree at once: exact and caseless searches, prefix
// walks and the memory figure. Built with ThreadSanitizer (the tsan preset),
// this shows that the reading operations write nothing.
#include "TreeTestSupport.h"
#include "tree/StringTreeSnapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// The fixed seed repeats the same strings from run to run on one C library. Lengths run from 0 to
// 11, so the empty string can occur, and repeats are kept, which gives counts above 1.
std::vector<std::string> Strings() {
  std::vector<std::string> strings;
  std::srand(99);
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    const int length = std::rand() % 12;
    for (int j = 0; j < length; ++j) {
      s.push_back("abcdeABCDEfghij"[std::rand() % 15]);
    }
    strings.push_back(s);
  }
  return strings;
}

// Runs read(offset) on four threads at once, offsets 0, 1, 2 and 0.
template <typename Read> void ReadOnFourThreads(const Read &read) {
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    // Each thread gets its own copy of read, but the callers' lambdas capture by reference, so all
    // copies share one tree and one mismatch counter. The joins below keep those captured locals
    // alive until the last reader ends.
    readers.emplace_back(read, t % 3);
  }
  for (std::thread &reader : readers) {
    reader.join();
  }
}

size_t CountUnder(const CStringTree &tree, const char *prefix,
                  bool caseSensitive) {
  size_t visits = 0;
  tree.ForEachWithPrefix(
      prefix,
      [&visits](const char *, size_t, int32_t) {
        ++visits;
        return true;
      },
      caseSensitive);
  return visits;
}

TEST(SharedReaders, ConcurrentReadsAgreeWithOneReader) {
  const std::vector<std::string> strings = Strings();
  CStringTree tree(true);
  std::map<std::string, int32_t> counts;
  for (const std::string &s : strings) {
    tree.Add(s.c_str());
    ++counts[s];
  }
  // "" walks the whole tree, while "zz" matches nothing because no generated string holds a z.
  const char *const prefixes[] = {"", "a", "Ab", "fgh", "zz"};
  std::vector<size_t> expectedWalks;
  for (const char *prefix : prefixes) {
    // Taken before any reader starts, so the threads are held to what a single reader saw.
    expectedWalks.push_back(CountUnder(tree, prefix, false));
  }

  std::atomic<int> mismatches{0};
  auto read = [&](int offset) {
    for (size_t i = static_cast<size_t>(offset); i < strings.size(); i += 3) {
      const std::string &s = strings[i];
      // at() only looks up; operator[] could insert, a write the threads would race on.
      if (tree.Find(s.c_str(), true) != counts.at(s) ||
          tree.Find(s.c_str(), false) == 0) {
        ++mismatches;
      }
      // Steps of 3 still meet multiples of 500 from every offset: 0 and 1500, 1000 and 2500, 500
      // and 2000.
      if (i % 500 == 0) {
        for (size_t p = 0; p < std::size(prefixes); ++p) {
          if (CountUnder(tree, prefixes[p], false) != expectedWalks[p]) {
            ++mismatches;
          }
        }
        if (tree.Memory().nodesInUse == 0) {
          ++mismatches;
        }
      }
    }
  };
  ReadOnFourThreads(read);
  EXPECT_EQ(mismatches.load(), 0);
}

// The same over one mapped tree file: a snapshot's queries write nothing.
TEST(SharedReaders, ConcurrentReadsOfOneSnapshot) {
  const std::vector<std::string> strings = Strings();
  CStringTree tree(true);
  AddAll(tree, strings);
  const TempDir dir;
  const std::string path = (dir.Path() / "shared.tree").string();
  tree.Save(path.c_str());
  const CStringTreeSnapshot snapshot = CStringTreeSnapshot::Open(path.c_str());
  std::atomic<int> mismatches{0};
  auto read = [&](int offset) {
    for (size_t i = static_cast<size_t>(offset); i < strings.size(); i += 3) {
      const std::string &s = strings[i];
      // No stored string holds an x, so the longest stored prefix of s + "x" is s itself: "abcx"
      // gives length 3.
      if (snapshot.Find(s) != tree.Find(s) ||
          snapshot.Find(s, false) != tree.Find(s, false) ||
          snapshot.LongestPrefixOf(s + "x").length !=
              tree.LongestPrefixOf(s + "x").length) {
        ++mismatches;
      }
      if (i % 2000 == 0 && std::distance(snapshot.begin(), snapshot.end()) !=
                               static_cast<std::ptrdiff_t>(tree.Size())) {
        ++mismatches;
      }
    }
  };
  ReadOnFourThreads(read);
  EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
