// One kind of operation over a workload, for callgrind: only Measured is
// counted (--toggle-collect=Measured*), so its instruction and cache-miss
// totals divided by the operations it makes are the cost of one.
//
//   opcount N [sorted|unsorted]
//           [step|tally|words|words-tally|lower-bound|route-*|zipf-*|LOOKUP]
//
// step: Find, then Add, of N of the program's random strings; tally: Tally
// of the same; words, words-tally: the same over the first N words of the
// shuffled word list (all of them for N 0); lower-bound: N random probes
// into a sorted tree of N random byte strings; route-tree, route-snapshot,
// route-absl: the route of each of N request paths among 20,000 prefixes by
// '/' segments (Workloads.h), on the tree, its snapshot, and absl's hash map
// probed at each '/'; route-build-tree, route-build-absl: a table of N
// routes with their values, by Assign and by insert_or_assign;
// zipf-{tally,map,unordered,absl,judysl}: counting a text of N words drawn
// by a Zipf law with Tally, ++m[w] (std::map, std::unordered_map, absl) or
// JudySLIns; fill-{tally,judysl,judysl-get-ins}: N random strings into an
// empty tree or JudySL (Tally, JudySLIns, JudySLGet then JudySLIns), and
// warm-fill-...: the same after one such fill and its destruction. LOOKUP is
// words-near1, words-near2: Near(word, 1 or 2) for N words (100 for N 0)
// of the shuffled word list, all of which the tree holds.
// load, words-load, paths-load: CStringTree::Load of the file of a tree of
// N random strings, of the shuffled word list's first N words (all for 0),
// or of the first N paths of STRINGTREE_BENCH_PATHS (all for 0), each
// string added once; an operation a string stored.
// zipf-top10, zipf-snapshot-top10: TopByCount(prefix, 10) for 1,000
// prefixes of 1 to 3 bytes of the words of a Zipf text of N words, counted
// into the tree (or its snapshot) by Tally first. LOOKUP is
// {snapshot,tree,marisa,darts}-{hit,miss,longest}: N lookups, in random
// order, into N of the program's random strings (their distinct ones) kept
// as a snapshot file, in the tree, in MARISA or in darts (those two where
// installed); the queries are the stored strings, then each changed at one
// place or extended (Workloads.h). words-LOOKUP: the same over the shuffled
// word list's first N words (all of them for N 0) instead.
// verify, words-verify, paths-verify: one Verify() of the snapshot of N
// random strings, of the word list (N 0: all of it) or of the paths
// STRINGTREE_BENCH_PATHS names (N 0: all of them), each added once; with
// -counts, as the benchmark's counts-values files: key i added i % 3 more
// times and given the value i + 1. An operation is a key; the line printed
// gives the file's bytes too.
//
//   opcount N sorted save-peak
//
// Not for callgrind: how much the peak resident memory grows while a tree of
// N random strings, drawn one at a time so that no copy of them is held, is
// saved to a stream that keeps nothing, beside the size of the file.
#include "Workloads.h"
#include "randomstring/RandomString.h"
#include "tree/StringTree.h"
#include "tree/StringTreeSnapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#ifdef STRINGTREE_HAVE_ABSL
#include <absl/container/flat_hash_map.h>
#endif
#ifdef STRINGTREE_HAVE_JUDY
#include <Judy.h>
#endif
#ifdef STRINGTREE_HAVE_MARISA
#include <marisa.h>
#endif
#ifdef STRINGTREE_HAVE_DARTS
#include <darts.h>
#endif

namespace {

long Steps(CStringTree &tree, const std::vector<std::string> &strings) {
  long found = 0;
  for (const std::string &s : strings) {
    found += tree.Find(s.c_str(), true);
    found += tree.Add(s.c_str());
  }
  return found;
}

long Tallies(CStringTree &tree, const std::vector<std::string> &strings) {
  long found = 0;
  for (const std::string &s : strings) {
    found += tree.Tally(s);
  }
  return found;
}

std::vector<std::string> ShuffledWords(size_t n) {
  std::vector<std::string> words = Shuffled(WordList());
  if (n != 0 && n < words.size()) {
    words.resize(n);
  }
  return words;
}

long LowerBounds(const CStringTree &tree,
                 const std::vector<std::string> &probes) {
  long found = 0;
  for (const std::string &probe : probes) {
    const auto it = tree.LowerBound(probe);
    found += it != tree.end() ? static_cast<long>(it.Text().size()) : 0;
  }
  return found;
}

// Routing by '/' segments (ContainerBenchmarks.cpp has the same routers,
// timed): the tree, its snapshot, and absl's hash map probed at each '/'
// from the longest prefix down.
template <typename Table>
long Route(const Table &table, const std::vector<std::string> &paths) {
  long found = 0;
  for (const std::string &path : paths) {
    const CStringTree::PrefixMatch match =
        table.LongestSegmentPrefixOf(path, '/');
    found += match.count != 0 ? static_cast<long>(match.value) : -1;
  }
  return found;
}

#ifdef STRINGTREE_HAVE_ABSL
absl::flat_hash_map<std::string, uint32_t> abslRoutes;
const uint32_t *AbslRoute(std::string_view key) {
  const auto found = abslRoutes.find(absl::string_view(key.data(), key.size()));
  return found != abslRoutes.end() ? &found->second : nullptr;
}
long AbslRouteAll(CStringTree &, const std::vector<std::string> &paths) {
  long sum = 0;
  for (const std::string &text : paths) {
    const std::string_view path = text;
    const uint32_t *value = AbslRoute(path);
    for (size_t i = path.size(); value == nullptr && i-- > 0;) {
      if (path[i] != '/') {
        continue;
      }
      if (i + 1 < path.size()) {
        value = AbslRoute(path.substr(0, i + 1));
      }
      if (value == nullptr) {
        value = AbslRoute(path.substr(0, i));
      }
    }
    sum += value != nullptr ? static_cast<long>(*value) : -1;
  }
  return sum;
}
long AbslBuild(CStringTree &, const std::vector<std::string> &prefixes) {
  for (size_t i = 0; i < prefixes.size(); ++i) {
    abslRoutes.insert_or_assign(prefixes[i], static_cast<uint32_t>(i));
  }
  return static_cast<long>(abslRoutes.size());
}
absl::flat_hash_map<std::string, int> abslCounts;
long AbslCount(CStringTree &, const std::vector<std::string> &words) {
  long repeats = 0;
  for (const std::string &word : words) {
    repeats += ++abslCounts[word] > 1;
  }
  return repeats;
}
#endif

long TreeBuild(CStringTree &table, const std::vector<std::string> &prefixes) {
  for (size_t i = 0; i < prefixes.size(); ++i) {
    table.Assign(prefixes[i], static_cast<uint32_t>(i));
  }
  return static_cast<long>(table.Size());
}

// Counting the words of a Zipf text as users of each store count them.
std::map<std::string, int> mapCounts;
std::unordered_map<std::string, int> unorderedCounts;
long MapCount(CStringTree &, const std::vector<std::string> &words) {
  long repeats = 0;
  for (const std::string &word : words) {
    repeats += ++mapCounts[word] > 1;
  }
  return repeats;
}
long UnorderedCount(CStringTree &, const std::vector<std::string> &words) {
  long repeats = 0;
  for (const std::string &word : words) {
    repeats += ++unorderedCounts[word] > 1;
  }
  return repeats;
}
#ifdef STRINGTREE_HAVE_JUDY
Pvoid_t judyCounts = nullptr;
long JudyCount(CStringTree &, const std::vector<std::string> &words) {
  long repeats = 0;
  for (const std::string &word : words) {
    repeats += ++*reinterpret_cast<Word_t *>(JudySLIns(
                   &judyCounts, reinterpret_cast<const uint8_t *>(word.c_str()),
                   PJE0)) > 1;
  }
  return repeats;
}
#endif
#ifdef STRINGTREE_HAVE_JUDY
// Filling JudySL as the suite once did: JudySLGet, then JudySLIns.
long JudyGetInsFill(CStringTree &, const std::vector<std::string> &strings) {
  long repeats = 0;
  for (const std::string &s : strings) {
    const auto *key = reinterpret_cast<const uint8_t *>(s.c_str());
    repeats += JudySLGet(judyCounts, key, PJE0) != nullptr;
    ++*reinterpret_cast<Word_t *>(JudySLIns(&judyCounts, key, PJE0));
  }
  return repeats;
}
#endif

// The stores of the lookups, made before the counted part.
std::optional<CStringTreeSnapshot> snapshot;
#ifdef STRINGTREE_HAVE_MARISA
marisa::Trie marisaTrie;
#endif
#ifdef STRINGTREE_HAVE_DARTS
Darts::DoubleArray dartsTrie;
#endif

template <typename Store>
long Lookups(const Store &store, const std::vector<std::string> &queries,
             bool longest) {
  long found = 0;
  for (const std::string &q : queries) {
    if (longest) {
      const CStringTree::PrefixMatch match = store.LongestPrefixOf(q);
      found += match.count != 0 ? static_cast<long>(match.length) : 0;
    } else {
      found += store.Find(q) != 0;
    }
  }
  return found;
}

long SnapshotLookups(CStringTree &, const std::vector<std::string> &q) {
  return Lookups(*snapshot, q, false);
}
long SnapshotLongest(CStringTree &, const std::vector<std::string> &q) {
  return Lookups(*snapshot, q, true);
}
long TreeLookups(CStringTree &tree, const std::vector<std::string> &q) {
  return Lookups(tree, q, false);
}
long TreeLongest(CStringTree &tree, const std::vector<std::string> &q) {
  return Lookups(tree, q, true);
}
#ifdef STRINGTREE_HAVE_MARISA
long MarisaLookups(CStringTree &, const std::vector<std::string> &queries) {
  marisa::Agent agent;
  long found = 0;
  for (const std::string &q : queries) {
    agent.set_query(q.data(), q.size());
    found += marisaTrie.lookup(agent);
  }
  return found;
}
long MarisaLongest(CStringTree &, const std::vector<std::string> &queries) {
  marisa::Agent agent;
  long found = 0;
  for (const std::string &q : queries) {
    agent.set_query(q.data(), q.size());
    size_t length = 0; // the prefixes come shortest first
    while (marisaTrie.common_prefix_search(agent)) {
      length = agent.key().length();
    }
    found += static_cast<long>(length);
  }
  return found;
}
#endif
#ifdef STRINGTREE_HAVE_DARTS
long DartsLookups(CStringTree &, const std::vector<std::string> &queries) {
  long found = 0;
  for (const std::string &q : queries) {
    found += dartsTrie.exactMatchSearch<Darts::DoubleArray::result_type>(
                 q.c_str(), q.size()) >= 0;
  }
  return found;
}
long DartsLongest(CStringTree &, const std::vector<std::string> &queries) {
  // Room for every prefix of the longest query.
  size_t longest = 0;
  for (const std::string &q : queries) {
    longest = std::max(longest, q.size());
  }
  std::vector<Darts::DoubleArray::result_pair_type> found(longest + 1);
  long sum = 0;
  for (const std::string &q : queries) {
    const size_t n = dartsTrie.commonPrefixSearch(q.c_str(), found.data(),
                                                  found.size(), q.size());
    sum += n != 0 ? static_cast<long>(found[n - 1].length) : 0;
  }
  return sum;
}
#endif

long PeakKilobytes() {
  struct rusage use {};
  getrusage(RUSAGE_SELF, &use);
  return use.ru_maxrss;
}

int SavePeak(size_t n, bool sorting) {
  CStringTree tree(sorting);
  std::srand(20261222); // as RandomStrings draws them
  char buffer[kMaxRandomLength + 1];
  for (size_t i = 0; i < n; ++i) {
    DrawRandomString(buffer);
    tree.Add(buffer);
  }
  const long before = PeakKilobytes();
  CountingBuffer counter;
  std::ostream stream(&counter);
  tree.Save(stream);
  const long after = PeakKilobytes();
  std::printf("%zu strings, file %zu bytes, peak resident memory grew by "
              "%ld bytes while saving\n",
              tree.Size(), counter.written, (after - before) * 1024);
  return 0;
}

// Saves the tree to a file, maps it as the snapshot and empties the tree.
void SaveAndMap(CStringTree &tree) {
  snapshot.emplace(MappedCopy(tree));
  tree = CStringTree();
}

using Run = long (*)(CStringTree &, const std::vector<std::string> &);

// Makes the store and the queries of a lookup; nullptr for an unknown one.
Run PrepareLookups(std::string op, size_t n, CStringTree &tree,
                   std::vector<std::string> &input) {
  const bool words = op.rfind("words-", 0) == 0;
  if (words) {
    op = op.substr(6);
  }
  const size_t dash = op.find('-');
  if (dash == std::string::npos) {
    return nullptr;
  }
  const std::string store = op.substr(0, dash);
  const std::string kind = op.substr(dash + 1);
  if (kind != "hit" && kind != "miss" && kind != "longest") {
    return nullptr;
  }
  const bool longest = kind == "longest";
  const std::vector<std::string> keys =
      Distinct(words ? ShuffledWords(n) : RandomStrings(n));
  if (words) {
    n = keys.size();
  }
  std::vector<std::string> hits = Shuffled(keys);
  while (hits.size() < n) { // n lookups: the shuffled keys over again
    hits.push_back(hits[hits.size() - keys.size()]);
  }
  input = kind == "hit"    ? hits
          : kind == "miss" ? MissesOf(hits, keys)
                           : ExtendedBy(hits, keys);
  if (store == "tree" || store == "snapshot") {
    for (const std::string &text : keys) {
      tree.Add(text);
    }
    if (store == "tree") {
      return longest ? TreeLongest : TreeLookups;
    }
    SaveAndMap(tree);
    return longest ? SnapshotLongest : SnapshotLookups;
  }
#ifdef STRINGTREE_HAVE_MARISA
  if (store == "marisa") {
    marisa::Keyset keyset;
    for (const std::string &text : keys) {
      keyset.push_back(text.data(), text.size());
    }
    marisaTrie.build(keyset);
    return longest ? MarisaLongest : MarisaLookups;
  }
#endif
#ifdef STRINGTREE_HAVE_DARTS
  if (store == "darts") {
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    std::vector<const char *> texts;
    std::vector<size_t> lengths;
    for (const std::string &text : sorted) {
      texts.push_back(text.c_str());
      lengths.push_back(text.size());
    }
    if (dartsTrie.build(sorted.size(), texts.data(), lengths.data()) != 0) {
      std::fprintf(stderr, "opcount: darts could not build the set\n");
      std::exit(1);
    }
    return longest ? DartsLongest : DartsLookups;
  }
#endif
  return nullptr;
}

} // namespace

long TreeTop10(CStringTree &tree, const std::vector<std::string> &prefixes) {
  long found = 0;
  for (const std::string &prefix : prefixes) {
    found += static_cast<long>(tree.TopByCount(prefix, 10).size());
  }
  return found;
}

long SnapshotTop10(CStringTree &, const std::vector<std::string> &prefixes) {
  long found = 0;
  for (const std::string &prefix : prefixes) {
    found += static_cast<long>(snapshot->TopByCount(prefix, 10).size());
  }
  return found;
}

// A tree (or its snapshot) of a Zipf text of n words, and 1,000 prefixes of
// 1 to 3 bytes of its words, drawn as often as the words are.
Run PrepareTop10(bool onSnapshot, size_t n, CStringTree &tree,
                 std::vector<std::string> &prefixes) {
  const std::vector<std::string> words = ZipfWords(n);
  for (const std::string &word : words) {
    tree.Tally(word);
  }
  std::srand(20261226);
  for (size_t i = 0; i < 1000; ++i) {
    const std::string &word =
        words[static_cast<size_t>(std::rand()) % words.size()];
    prefixes.push_back(
        word.substr(0, 1 + static_cast<size_t>(std::rand()) % 3));
  }
  if (onSnapshot) {
    SaveAndMap(tree);
    return SnapshotTop10;
  }
  return TreeTop10;
}

template <unsigned kEdits>
long TreeNear(CStringTree &tree, const std::vector<std::string> &texts) {
  long found = 0;
  for (const std::string &text : texts) {
    found += static_cast<long>(tree.Near(text, kEdits).size());
  }
  return found;
}

// The tree of the whole shuffled word list, and n of its words (100 for 0).
Run PrepareNear(unsigned edits, size_t n, CStringTree &tree,
                std::vector<std::string> &texts) {
  const std::vector<std::string> words = ShuffledWords(0);
  for (const std::string &word : words) {
    tree.Add(word);
  }
  for (size_t i = 0; i < (n != 0 ? n : 100); ++i) {
    texts.push_back(words[(i * 7919) % words.size()]);
  }
  return edits == 1 ? TreeNear<1> : TreeNear<2>;
}

// One check of the whole file; the file's size back.
long VerifySnapshot(CStringTree &, const std::vector<std::string> &) {
  snapshot->Verify();
  return static_cast<long>(snapshot->Bytes());
}

// The snapshot of n keys (random strings, words or paths) and the keys, for
// VerifySnapshot; nullptr for an unknown set.
Run PrepareVerify(const std::string &op, size_t n, CStringTree &tree,
                  std::vector<std::string> &keys) {
  const bool counts =
      op.size() > 7 && op.compare(op.size() - 7, 7, "-counts") == 0;
  const std::string set = op.substr(0, op.size() - (counts ? 7 : 0));
  if (set == "verify") {
    keys = Distinct(RandomStrings(n));
  } else if (set == "words-verify") {
    keys = Distinct(ShuffledWords(n));
  } else if (set == "paths-verify") {
    keys = PathSet(n != 0 ? n : SIZE_MAX);
  } else {
    return nullptr;
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    for (size_t k = 0; k <= (counts ? i % 3 : 0); ++k) {
      tree.Add(keys[i]);
    }
    if (counts) {
      tree.SetValue(keys[i], static_cast<uint32_t>(i + 1));
    }
  }
  SaveAndMap(tree);
  return VerifySnapshot;
}

// The tree file that the load ops read, written before the counted part.
std::string loadPath;

long LoadFile(CStringTree &tree, const std::vector<std::string> &) {
  tree = CStringTree::Load(loadPath.c_str());
  return static_cast<long>(tree.Size());
}

// A tree of the op's strings saved to a new temporary file; the strings
// are the input, so that the count is a string stored.
Run PrepareLoad(const std::string &op, size_t n, bool sorting,
                std::vector<std::string> &input) {
  input = Distinct(op == "words-load"   ? ShuffledWords(n)
                   : op == "paths-load" ? PathSet(n != 0 ? n : SIZE_MAX)
                                        : RandomStrings(n));
  if (input.empty()) {
    std::fprintf(stderr, "opcount: no strings for %s\n", op.c_str());
    std::exit(1);
  }
  CStringTree source(sorting);
  for (const std::string &text : input) {
    source.Add(text);
  }
  loadPath = SavedToTemporaryFile(source);
  std::atexit([] { std::remove(loadPath.c_str()); });
  return LoadFile;
}

// The counted part; which operation is chosen before it.
__attribute__((noinline)) long
Measured(long (*run)(CStringTree &, const std::vector<std::string> &),
         CStringTree &tree, const std::vector<std::string> &input) {
  return run(tree, input);
}

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: opcount N [sorted|unsorted] "
                 "[step|tally|words|words-tally|lower-bound|"
                 "route-{tree,snapshot,absl}|route-build-{tree,absl}|"
                 "zipf-{tally,map,unordered,absl,judysl}|"
                 "zipf-top10|zipf-snapshot-top10|words-near{1,2}|"
                 "{,words-,paths-}load|"
                 "[words-]{snapshot,tree,marisa,darts}-{hit,miss,longest}|"
                 "[words-|paths-]verify[-counts]|save-peak]\n");
    return 2;
  }
  const size_t n = std::strtoul(argv[1], nullptr, 10);
  const bool sorting = argc < 3 || std::strcmp(argv[2], "unsorted") != 0;
  const std::string op = argc < 4 ? "step" : argv[3];
  if (op == "save-peak") {
    return SavePeak(n, sorting);
  }
  CStringTree tree(sorting);
  std::vector<std::string> input;
  long (*run)(CStringTree &, const std::vector<std::string> &) = Steps;
  const bool words = op == "words" || op == "words-tally";
  const bool tally = op == "tally" || op == "words-tally";
  if (words || tally || op == "step") {
    input = words ? ShuffledWords(n) : RandomStrings(n);
    run = tally ? Tallies : Steps;
  } else if (op == "lower-bound") {
    for (const std::string &text : RandomBytes(n, 1)) {
      tree.Add(text);
    }
    input = RandomBytes(n, 2);
    run = [](CStringTree &t, const std::vector<std::string> &probes) {
      return LowerBounds(t, probes);
    };
  } else if (op == "route-tree" || op == "route-snapshot" ||
             op == "route-absl") {
    Routes routes = MakeRoutes(20000, n);
    TreeBuild(tree, routes.prefixes);
    input = std::move(routes.paths);
    run = [](CStringTree &t, const std::vector<std::string> &paths) {
      return Route(t, paths);
    };
    if (op == "route-snapshot") {
      SaveAndMap(tree);
      run = [](CStringTree &, const std::vector<std::string> &paths) {
        return Route(*snapshot, paths);
      };
    }
#ifdef STRINGTREE_HAVE_ABSL
    if (op == "route-absl") {
      tree = CStringTree();
      AbslBuild(tree, routes.prefixes);
      run = AbslRouteAll;
    }
#endif
  } else if (op == "route-build-tree" || op == "route-build-absl") {
    input = MakeRoutes(n, 0).prefixes;
    run = TreeBuild;
#ifdef STRINGTREE_HAVE_ABSL
    if (op == "route-build-absl") {
      run = AbslBuild;
    }
#endif
  } else if (op == "fill-tally" || op == "fill-judysl" ||
             op == "fill-judysl-get-ins" || op == "warm-fill-tally" ||
             op == "warm-fill-judysl" || op == "warm-fill-judysl-get-ins") {
    // N random strings into an empty store; warm-: after one fill of the
    // same store and its destruction, the heap that fill left.
    input = RandomStrings(n);
    const bool warm = op.rfind("warm-", 0) == 0;
    const std::string store = op.substr(warm ? 10 : 5);
    run = Tallies;
#ifdef STRINGTREE_HAVE_JUDY
    if (store == "judysl") {
      run = JudyCount;
    } else if (store == "judysl-get-ins") {
      run = JudyGetInsFill;
    }
#endif
    if (warm) {
      CStringTree before(sorting);
      run(before, input);
#ifdef STRINGTREE_HAVE_JUDY
      JudySLFreeArray(&judyCounts, PJE0);
#endif
    }
  } else if (op == "load" || op == "words-load" || op == "paths-load") {
    run = PrepareLoad(op, n, sorting, input);
  } else if (op == "words-near1" || op == "words-near2") {
    run = PrepareNear(op == "words-near1" ? 1 : 2, n, tree, input);
  } else if (op == "zipf-top10" || op == "zipf-snapshot-top10") {
    run = PrepareTop10(op == "zipf-snapshot-top10", n, tree, input);
  } else if (op.rfind("zipf-", 0) == 0) {
    input = ZipfWords(n);
    const std::string store = op.substr(5);
    run = store == "tally"       ? Tallies
          : store == "map"       ? MapCount
          : store == "unordered" ? UnorderedCount
                                 : nullptr;
#ifdef STRINGTREE_HAVE_ABSL
    if (store == "absl") {
      run = AbslCount;
    }
#endif
#ifdef STRINGTREE_HAVE_JUDY
    if (store == "judysl") {
      run = JudyCount;
    }
#endif
    if (run == nullptr) {
      std::fprintf(stderr, "opcount: unknown operation %s\n", op.c_str());
      return 2;
    }
  } else if (op.find("verify") != std::string::npos) {
    run = PrepareVerify(op, n, tree, input);
    if (run == nullptr || input.empty()) {
      std::fprintf(stderr, "opcount: unknown operation or no keys: %s\n",
                   op.c_str());
      return 2;
    }
  } else if ((run = PrepareLookups(op, n, tree, input)) == nullptr) {
    std::fprintf(stderr, "opcount: unknown operation %s\n", op.c_str());
    return 2;
  }
  const long found = Measured(run, tree, input);
  if (run == VerifySnapshot) {
    std::printf("%zu operations, file %ld bytes\n", input.size(), found);
    return 0;
  }
  std::printf("%zu operations, %zu strings, %ld\n", input.size(), tree.Size(),
              found);
  return 0;
}
