/*
 * Times listing the words under six fixed two-letter prefixes, through the tree's prefix walk and
 * through a sorted std::set. Registration adds one pair of rows per size; both rows draw the same
 * sample of words and build their store before the timed loop, so only the walks are measured.
 */
#include "PrefixBenchmarks.h"

#include "tree/StringTree.h"

#include <benchmark/benchmark.h>

#include <set>

namespace {

// Two-letter prefixes with many words and with few.
const char *const kPrefixes[] = {"co", "re", "st", "qu", "zy", "Ab"};

struct PrefixCase {
  const std::vector<std::string> *words;
  size_t treeSize; // how many of the words are stored
};

std::vector<std::string> FirstWords(const PrefixCase &c) {
  // Every k-th word, so that a smaller tree still covers all prefixes.
  std::vector<std::string> chosen;
  // With 10 words and treeSize 4 the step is 2: indexes 0, 2, 4 and 6 are taken, and the size
  // check stops the loop before 8.
  const size_t step = c.words->size() / c.treeSize;
  for (size_t i = 0; i < c.words->size() && chosen.size() < c.treeSize;
       i += step) {
    chosen.push_back((*c.words)[i]);
  }
  return chosen;
}

void TreePrefix(benchmark::State &state, PrefixCase c) {
  CStringTree tree(true);
  for (const std::string &word : FirstWords(c)) {
    tree.Add(word.c_str());
  }
  size_t visited = 0;
  for (auto _ : state) {
    for (const char *prefix : kPrefixes) {
      tree.ForEachWithPrefix(
          prefix, [&visited](const char *, size_t length, int32_t count) {
            visited += length + static_cast<size_t>(count);
            return true;
          });
    }
  }
  benchmark::DoNotOptimize(visited);
  // An item is one prefix query, not one word listed.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::size(kPrefixes)));
}

void SetPrefix(benchmark::State &state, PrefixCase c) {
  const std::vector<std::string> chosen = FirstWords(c);
  const std::set<std::string> set(chosen.begin(), chosen.end());
  size_t visited = 0;
  for (auto _ : state) {
    for (const char *prefix : kPrefixes) {
      const std::string p = prefix;
      // Words sharing a prefix are adjacent in the set's order, so the first mismatch ends the
      // listing.
      for (auto it = set.lower_bound(p);
           it != set.end() && it->compare(0, p.size(), p) == 0; ++it) {
        visited += it->size() + 1;
      }
    }
  }
  benchmark::DoNotOptimize(visited);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::size(kPrefixes)));
}

} // namespace

void RegisterPrefixBenchmarks(const std::vector<std::string> &words,
                              const std::vector<size_t> &sizes) {
  for (const size_t size : sizes) {
    // A list shorter than size would make the step in FirstWords 0, and its loop would store the
    // first word repeatedly.
    if (words.size() < size) {
      continue;
    }
    const PrefixCase c{&words, size};
    const std::string suffix = "/words-" + std::to_string(size);
    benchmark::RegisterBenchmark(
        ("prefix" + suffix + "/CStringTree/sorted").c_str(), TreePrefix, c)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("prefix" + suffix + "/std::set").c_str(),
                                 SetPrefix, c)
        ->Unit(benchmark::kMicrosecond);
  }
}
