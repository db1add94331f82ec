/*
 * Times the tree's ranked and fuzzy lookups against plain ways of getting the same answers:
 * listing and sorting, and scanning the entries with a banded edit distance. TheWords builds the
 * data once, as a tree, a mapped snapshot and a flat list. RegisterLookupBenchmarks then makes a
 * pair of callables per question, has ExpectSame compare their answers, and registers both through
 * Run. The checks run during registration, so a wrong answer aborts the process before anything is
 * timed.
 */
#include "LookupBenchmarks.h"

#include "Workloads.h"

#include "tree/StringTree.h"
#include "tree/StringTreeSnapshot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Entry = CStringTree::Entry;
using NearMatch = CStringTree::NearMatch;

// The words with counts by a Zipf law: the word of rank r (in a shuffled
// order) added 100000 / r times, at least once.
struct Counted {
  CStringTree tree;
  CStringTreeSnapshot snapshot;
  std::vector<Entry> entries; // in list order, for the scans
  // The prefixes feed the top-10 and completion lookups, the queries feed Near.
  std::vector<std::string> prefixes, queries;
};

// The first call builds the data and later calls return it whatever words they pass. The static
// pointer owns it until the program ends, which lets registered benchmarks keep pointers into it.
// At least one word is needed, since the count serves as a divisor below.
const Counted &TheWords(const std::vector<std::string> &words) {
  static std::unique_ptr<Counted> made;
  if (made) {
    return *made;
  }
  made = std::make_unique<Counted>();
  const std::vector<std::string> ranked = Shuffled(words);
  for (size_t r = 0; r < ranked.size(); ++r) {
    // The first word is added 100000 times and the third 33333 times. From the 100001st on the
    // division gives 0, which the max lifts to 1 so that the word is still stored.
    for (size_t n = std::max<size_t>(1, 100000 / (r + 1)); n-- > 0;) {
      made->tree.Add(ranked[r]);
    }
  }
  // Copied by walking the tree, so a scan over entries meets the strings in the tree's own order.
  // ExpectSame compares order too and depends on this.
  made->entries.assign(made->tree.begin(), made->tree.end());
  // A writable array, because mkstemp replaces the X's with the name it picks.
  char path[] = "/tmp/stringtree-lookups-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    throw std::runtime_error("no temporary file");
  }
  // mkstemp also opens the file, but Save and Open go by its name, so the descriptor is not
  // needed.
  close(fd);
  made->tree.Save(path);
  made->snapshot = CStringTreeSnapshot::Open(path);
  std::remove(path); // the mapping keeps the file
  // Prefixes of 1 to 3 bytes of stored words, and shuffled words as texts.
  std::mt19937 random(24);
  // The generator has a fixed seed, so the same words give the same prefixes on each run. A word
  // shorter than the length drawn is taken whole, and a prefix may occur more than once.
  for (size_t i = 0; i < 300; ++i) {
    const std::string &w = ranked[random() % ranked.size()];
    made->prefixes.push_back(w.substr(0, 1 + random() % 3));
  }
  // Strides through the shuffled words: with 1000 of them the indices run 0, 919, 838 and so on.
  // As 7919 is prime, no index repeats within the first size() steps unless the number of words is
  // a multiple of it.
  for (size_t i = 0; i < 100; ++i) {
    made->queries.push_back(ranked[(i * 7919) % ranked.size()]);
  }
  return *made;
}

// The caller's way: every string under the prefix, then the 10 best.
template <typename Trie>
std::vector<Entry> ListAndSort(const Trie &trie, const std::string &prefix,
                               size_t k) {
  std::vector<Entry> under;
  trie.ForEachWithPrefix(prefix, [&](const Entry &e) {
    under.push_back(e);
    return true;
  });
  // Compares counts alone and leaves ties to the stable sort: counts 5, 9, 5 become 9, then the
  // two fives in their former order.
  const auto better = [](const Entry &a, const Entry &b) {
    return a.count > b.count;
  };
  std::stable_sort(under.begin(), under.end(), better); // ties in list order
  // The min keeps resize from padding the list with empty entries when fewer than k strings match.
  under.resize(std::min(k, under.size()));
  return under;
}

// The edit distance of a and b, and the least one of a prefix of a and b,
// each when at most d (else d + 1): a band of 2d + 1 cells a row, given up
// when a row is all over d.
struct Distances {
  unsigned whole, prefix;
};
// For "abc" and "ab" with d = 1 this returns whole 1 (drop the c) and prefix 0 ("ab" itself).
Distances Banded(const std::string &a, const std::string &b, unsigned d) {
  const long n = static_cast<long>(a.size()), m = static_cast<long>(b.size());
  const long w = 2 * static_cast<long>(d) + 1;
  // Seven cells hold the band for d up to 3, so d must not exceed that.
  unsigned rows[2][7];
  unsigned *row = rows[0], *next = rows[1];
  // Column j of row i sits at index j - i + d, so the band slides right by one with each row.
  // Cells outside it are at least d + 1 edits away and read as that. Lengths that differ by more
  // than d therefore come out as d + 1.
  auto cell = [&](const unsigned *r, long i, long j) {
    const long c = j - i + static_cast<long>(d);
    return c >= 0 && c < w ? r[c] : d + 1;
  };
  for (long c = 0; c < w; ++c) { // row 0: j = c - d
    const long j = c - static_cast<long>(d);
    row[c] = j < 0 || j > m ? d + 1 : static_cast<unsigned>(j);
  }
  unsigned best = cell(row, 0, m);
  for (long i = 1; i <= n; ++i) {
    unsigned least = d + 1;
    for (long c = 0; c < w; ++c) {
      const long j = i + c - static_cast<long>(d);
      unsigned v = d + 1;
      if (j >= 0 && j <= m) {
        if (j >= 1) {
          // Because of the slide, row[c] is the diagonal neighbour (i - 1, j - 1), row[c + 1] the
          // cell above and next[c - 1] the cell to the left, which this pass has just filled.
          v = std::min(v, row[c] + (a[static_cast<size_t>(i - 1)] ==
                                            b[static_cast<size_t>(j - 1)]
                                        ? 0u
                                        : 1u));
        }
        if (c + 1 < w) {
          v = std::min(v, row[c + 1] + 1);
        }
        if (c >= 1) {
          v = std::min(v, next[c - 1] + 1);
        }
      }
      // Capped at d + 1, as larger values mean the same: too far.
      next[c] = std::min(v, d + 1);
      least = std::min(least, next[c]);
    }
    std::swap(row, next);
    // Column m of row i is the distance from the first i bytes of a to the whole of b, so the
    // least over the rows is the best prefix.
    best = std::min(best, cell(row, i, m));
    // A later row cannot go below the least of this one, so neither result can still improve to d
    // or less.
    if (least > d) {
      return {d + 1, best};
    }
  }
  return {cell(row, n, m), best};
}

std::vector<NearMatch> ScanNear(const std::vector<Entry> &entries,
                                const std::string &text, unsigned d) {
  std::vector<NearMatch> out;
  for (const Entry &e : entries) {
    // The lengths alone rule these out: with d = 1 a text of 5 bytes can match strings of 4 to 6.
    // Both tests add instead of subtracting because the sizes are unsigned.
    if (e.text.size() + d < text.size() || text.size() + d < e.text.size()) {
      continue;
    }
    const unsigned edits = Banded(e.text, text, d).whole;
    if (edits <= d) {
      out.push_back({e.text, e.count, e.value, edits});
    }
  }
  return out;
}

// Fuzzy completion by a scan: each string's least distance over its
// prefixes, then the k most counted, ties in list order.
std::vector<NearMatch> ScanCompleteNear(const std::vector<Entry> &entries,
                                        const std::string &prefix, unsigned d,
                                        size_t k) {
  std::vector<NearMatch> out;
  for (const Entry &e : entries) {
    // No test on the length here: a string far longer than the prefix can still begin with
    // something close to it.
    const unsigned best = Banded(e.text, prefix, d).prefix;
    if (best <= d) {
      out.push_back({e.text, e.count, e.value, best});
    }
  }
  std::stable_sort(
      out.begin(), out.end(),
      [](const NearMatch &a, const NearMatch &b) { return a.count > b.count; });
  out.resize(std::min(k, out.size()));
  return out;
}

template <typename Answer>
void Run(benchmark::State &state, const std::vector<std::string> &queries,
         Answer answer) {
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string &q : queries) {
      // Adding up the answer sizes uses each result, and building and freeing the answer is part
      // of the time.
      found += answer(q).size();
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(queries.size()));
}

// The answers of both ways, once, before they are timed.
template <typename A, typename B>
void ExpectSame(const char *what, const std::vector<std::string> &queries, A a,
                B b) {
  for (const std::string &q : queries) {
    // Compares whole vectors, so the order of the answers must agree as well as their contents.
    if (a(q) != b(q)) {
      std::fprintf(stderr, "%s: answers differ for '%s'\n", what, q.c_str());
      std::abort();
    }
  }
}

} // namespace

void RegisterLookupBenchmarks(const std::vector<std::string> &words) {
  const Counted *w = &TheWords(words);
  // Generic in trie, so one lambda serves tree and snapshot. The callable it returns holds a
  // reference, which is sound because both live in the static Counted.
  auto top = [](const auto &trie) {
    return [&trie](const std::string &p) { return trie.TopByCount(p, 10); };
  };
  auto listed = [](const auto &trie) {
    return [&trie](const std::string &p) { return ListAndSort(trie, p, 10); };
  };
  ExpectSame("top-10 tree", w->prefixes, top(w->tree), listed(w->tree));
  ExpectSame("top-10 snapshot", w->prefixes, top(w->snapshot),
             listed(w->snapshot));
  // The benchmark runs after this function has returned, so it takes its own copy of answer and a
  // pointer to the queries inside the static data.
  auto reg = [](const std::string &name, auto answer,
                const std::vector<std::string> *queries) {
    benchmark::RegisterBenchmark(name.c_str(), [answer, queries](
                                                   benchmark::State &state) {
      Run(state, *queries, answer);
    })->Unit(benchmark::kMicrosecond);
  };
  reg("top10/words-zipf/CStringTree/TopByCount", top(w->tree), &w->prefixes);
  reg("top10/words-zipf/CStringTree/list+sort", listed(w->tree), &w->prefixes);
  reg("top10/words-zipf/snapshot/TopByCount", top(w->snapshot), &w->prefixes);
  reg("top10/words-zipf/snapshot/list+sort", listed(w->snapshot), &w->prefixes);
  // d is captured by value since the loop variable is gone when the benchmarks run. Both distances
  // fit the rows in Banded.
  for (const unsigned d : {1u, 2u}) {
    auto near = [w, d](const std::string &q) { return w->tree.Near(q, d); };
    auto scan = [w, d](const std::string &q) {
      return ScanNear(w->entries, q, d);
    };
    ExpectSame("near", w->queries, near, scan);
    const std::string tag = "near" + std::to_string(d) + "/words-shuffled/";
    reg(tag + "CStringTree/Near", near, &w->queries);
    reg(tag + "scan-banded", scan, &w->queries);
  }
  auto complete = [w](const std::string &p) {
    return w->tree.CompleteNear(p, 1, 10);
  };
  auto scanComplete = [w](const std::string &p) {
    return ScanCompleteNear(w->entries, p, 1, 10);
  };
  // The 1 is the distance and the 10 the number of results. Both sides must break ties in list
  // order for this to pass.
  ExpectSame("complete-near", w->prefixes, complete, scanComplete);
  reg("completenear1-top10/words-zipf/CStringTree/CompleteNear", complete,
      &w->prefixes);
  reg("completenear1-top10/words-zipf/scan-banded", scanComplete, &w->prefixes);
}
