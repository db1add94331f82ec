#include "SnapshotBenchmarks.h"

#include "Workloads.h"
#include "tree/StringTree.h"
#include "tree/StringTreeSnapshot.h"

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef STRINGTREE_HAVE_MARISA
#include <marisa.h>
#endif
#ifdef STRINGTREE_HAVE_DARTS
#include <darts.h>
#endif

namespace {

// How much each row works on: the full sizes, or the short mode's.
struct Sizes {
  size_t queries;  // lookups per iteration, at most
  size_t prefixes; // prefix listings per iteration
  size_t bulkKeys; // strings of the large file that Open maps
};
Sizes sizes;

constexpr size_t kBulkLength = 500; // bytes of each of those strings

// The files the rows write, in a folder of their own removed at exit (the
// path is never destroyed, so that the exit handler may still read it).
const std::filesystem::path &Folder() {
  static const std::filesystem::path *const folder = [] {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
        "/stringtree-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Folder(), ignored);
    });
    return new std::filesystem::path(pattern);
  }();
  return *folder;
}

// A key set, made on first use with what the rows derive from it (a process
// builds only what its rows read, and a process that runs none of them, such
// as one of run.sh's fills, makes and frees nothing for them).
class KeySet {
public:
  KeySet(std::string name, std::function<std::vector<std::string>()> draw)
      : name(std::move(name)), draw(std::move(draw)) {}

  const std::string name;
  // As drawn, repeats included, and each once in the order first drawn.
  const std::vector<std::string> &Draws() {
    if (!drawn) {
      draws = draw();
      keys = Distinct(draws);
      drawn = true;
    }
    return draws;
  }
  const std::vector<std::string> &Keys() {
    Draws();
    return keys;
  }

  // In unsigned byte order, as the double array wants them.
  const std::vector<std::string> &SortedKeys() {
    if (sortedKeys.empty()) {
      sortedKeys = Keys();
      std::sort(sortedKeys.begin(), sortedKeys.end());
    }
    return sortedKeys;
  }

  // Stored strings in random order.
  const std::vector<std::string> &Hits() {
    if (hits.empty()) {
      hits = Shuffled(Keys());
      hits.resize(std::min(hits.size(), sizes.queries));
    }
    return hits;
  }

  // Misses and longest-prefix queries, from the hits (Workloads.h).
  const std::vector<std::string> &Misses() {
    if (misses.empty()) {
      misses = MissesOf(Hits(), Keys());
    }
    return misses;
  }
  const std::vector<std::string> &Extended() {
    if (extended.empty()) {
      extended = ExtendedBy(Hits(), Keys());
    }
    return extended;
  }

  // Prefixes of random stored strings: the folder part of a path (up to its
  // last '/'), the first three bytes of any other string of three or more.
  const std::vector<std::string> &Prefixes() {
    if (prefixes.empty()) {
      std::mt19937 random(13);
      while (prefixes.size() < sizes.prefixes) {
        const std::string &text = Keys()[random() % Keys().size()];
        const size_t slash = text.rfind('/');
        if (slash != std::string::npos && slash > 0) {
          prefixes.push_back(text.substr(0, slash + 1));
        } else if (text.size() >= 3) {
          prefixes.push_back(text.substr(0, 3));
        }
      }
    }
    return prefixes;
  }

  // Each key added once: counts all 1, values all 0, so the file holds
  // neither.
  CStringTree KeysTree() {
    CStringTree tree(true);
    for (const std::string &text : Keys()) {
      tree.Add(text);
    }
    return tree;
  }

  // Every draw added, then key i added i % 3 more times and given the value
  // i + 1: a file with counts and values.
  CStringTree CountsTree() {
    CStringTree tree(true);
    for (const std::string &text : Draws()) {
      tree.Add(text);
    }
    for (size_t i = 0; i < Keys().size(); ++i) {
      for (size_t k = i % 3; k > 0; --k) {
        tree.Add(Keys()[i]);
      }
      tree.SetValue(Keys()[i], static_cast<uint32_t>(i + 1));
    }
    return tree;
  }

  // The tree files of both trees, written on first use.
  const std::string &File(bool counts) {
    std::string &path = counts ? countsFile : keysFile;
    if (path.empty()) {
      path = (Folder() / (name + (counts ? "-counts.tree" : ".tree"))).string();
      (counts ? CountsTree() : KeysTree()).Save(path.c_str());
    }
    return path;
  }

  const CStringTreeSnapshot &Snapshot(bool counts) {
    std::optional<CStringTreeSnapshot> &snapshot =
        counts ? countsSnapshot : keysSnapshot;
    if (!snapshot) {
      snapshot.emplace(CStringTreeSnapshot::Open(File(counts).c_str()));
    }
    return *snapshot;
  }

  const CStringTree &Tree(bool counts) {
    std::optional<CStringTree> &tree = counts ? countsTree : keysTree;
    if (!tree) {
      tree.emplace(counts ? CountsTree() : KeysTree());
    }
    return *tree;
  }

private:
  std::function<std::vector<std::string>()> draw;
  bool drawn = false;
  std::vector<std::string> draws;
  std::vector<std::string> keys;
  std::vector<std::string> sortedKeys, hits, misses, extended, prefixes;
  std::string keysFile, countsFile;
  std::optional<CStringTreeSnapshot> keysSnapshot, countsSnapshot;
  std::optional<CStringTree> keysTree, countsTree;
};

void SetItems(benchmark::State &state, size_t perIteration) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(perIteration));
}

void SetKeys(benchmark::State &state, KeySet &set) {
  state.counters["keys"] = static_cast<double>(set.Keys().size());
}

void SetBytesPerKey(benchmark::State &state, KeySet &set, size_t bytes,
                    bool sideArrays) {
  const double keys = static_cast<double>(set.Keys().size());
  state.counters["bytes_per_key"] = static_cast<double>(bytes) / keys;
  if (sideArrays) {
    // A count and a value of 4 bytes each, in arrays indexed by key id.
    state.counters["bytes_per_key_side"] =
        static_cast<double>(bytes) / keys + 8;
  }
}

// File throughput: MB_per_s of the file, and its size.
void SetFileRate(benchmark::State &state, size_t bytes) {
  state.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6,
                         benchmark::Counter::kIsIterationInvariantRate);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

// --- The operations of each store, on a set of queries.

// Runs op(query) over every query each iteration and sums what it returns;
// counter, that sum's mean a query, is the same for every store that answers
// right. Lookups: op gives 1 for a string found, or the length of the
// longest prefix found, and the items are the queries. Listings: op gives
// how many strings it listed, and the items are those strings.
enum class Items { kQueries, kResults };
template <typename Op>
void TimeQueries(benchmark::State &state,
                 const std::vector<std::string> &queries, Items items,
                 const char *counter, Op &&op) {
  size_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const std::string &query : queries) {
      total += op(query);
    }
  }
  benchmark::DoNotOptimize(total);
  SetItems(state, items == Items::kQueries ? queries.size() : total);
  state.counters[counter] =
      static_cast<double>(total) / static_cast<double>(queries.size());
}
template <typename Find>
void Lookups(benchmark::State &state, const std::vector<std::string> &queries,
             Find &&find) {
  TimeQueries(state, queries, Items::kQueries, "answer_per_query", find);
}
template <typename List>
void Listings(benchmark::State &state, const std::vector<std::string> &queries,
              List &&list) {
  TimeQueries(state, queries, Items::kResults, "results_per_query", list);
}

enum class Kind { kHit, kMiss, kLongest, kPrefix, kIterate };

const char *KindName(Kind kind) {
  switch (kind) {
  case Kind::kHit:
    return "snap-hit";
  case Kind::kMiss:
    return "snap-miss";
  case Kind::kLongest:
    return "snap-longest";
  case Kind::kPrefix:
    return "snap-prefix";
  case Kind::kIterate:
    return "snap-iterate";
  }
  return "";
}

// The tree's queries, on a snapshot or on the mutable tree (both have them).
template <typename Tree>
void TreeQueries(benchmark::State &state, KeySet &set, Kind kind,
                 const Tree &tree) {
  switch (kind) {
  case Kind::kHit:
  case Kind::kMiss:
    Lookups(state, kind == Kind::kHit ? set.Hits() : set.Misses(),
            [&tree](const std::string &q) { return tree.Find(q) != 0; });
    break;
  case Kind::kLongest:
    Lookups(state, set.Extended(), [&tree](const std::string &q) {
      const CStringTree::PrefixMatch match = tree.LongestPrefixOf(q);
      return match.count != 0 ? match.length : 0;
    });
    break;
  case Kind::kPrefix:
    Listings(state, set.Prefixes(), [&tree](const std::string &prefix) {
      size_t listed = 0;
      tree.ForEachWithPrefix(prefix,
                             [&listed](const char *, size_t, int32_t count) {
                               listed += count != 0;
                               return true;
                             });
      return listed;
    });
    break;
  case Kind::kIterate: {
    size_t sum = 0;
    for (auto _ : state) {
      for (auto it = tree.begin(); it != tree.end(); ++it) {
        sum += it.Text().size() + static_cast<size_t>(it.Count());
      }
    }
    benchmark::DoNotOptimize(sum);
    SetItems(state, set.Keys().size());
    break;
  }
  }
}

void SnapshotRow(benchmark::State &state, KeySet *set, Kind kind, bool counts) {
  const CStringTreeSnapshot &snapshot = set->Snapshot(counts);
  TreeQueries(state, *set, kind, snapshot);
  SetKeys(state, *set);
  if (kind == Kind::kHit) {
    SetBytesPerKey(state, *set, snapshot.Bytes(), false);
  }
}

void TreeRow(benchmark::State &state, KeySet *set, Kind kind) {
  TreeQueries(state, *set, kind, set->Tree(false));
  SetKeys(state, *set);
}

#ifdef STRINGTREE_HAVE_MARISA
// MARISA with its default configuration, built from the distinct keys.
struct Marisa {
  marisa::Trie trie;
  explicit Marisa(const std::vector<std::string> &keys) {
    marisa::Keyset keyset;
    for (const std::string &text : keys) {
      keyset.push_back(text.data(), text.size());
    }
    trie.build(keyset);
  }
};

void MarisaRow(benchmark::State &state, KeySet *set, Kind kind) {
  static std::unique_ptr<Marisa> built;
  static const KeySet *builtFor = nullptr;
  if (builtFor != set) {
    built.reset();
    built = std::make_unique<Marisa>(set->Keys());
    builtFor = set;
  }
  const marisa::Trie &trie = built->trie;
  marisa::Agent agent;
  switch (kind) {
  case Kind::kHit:
  case Kind::kMiss:
    Lookups(state, kind == Kind::kHit ? set->Hits() : set->Misses(),
            [&](const std::string &q) {
              agent.set_query(q.data(), q.size());
              return trie.lookup(agent);
            });
    break;
  case Kind::kLongest:
    // Its prefixes come shortest first: the last is the longest.
    Lookups(state, set->Extended(), [&](const std::string &q) {
      agent.set_query(q.data(), q.size());
      size_t longest = 0;
      while (trie.common_prefix_search(agent)) {
        longest = agent.key().length();
      }
      return longest;
    });
    break;
  case Kind::kPrefix:
    Listings(state, set->Prefixes(), [&](const std::string &prefix) {
      agent.set_query(prefix.data(), prefix.size());
      size_t listed = 0;
      while (trie.predictive_search(agent)) {
        ++listed;
      }
      return listed;
    });
    break;
  case Kind::kIterate: {
    // Every key by a predictive search for "", in MARISA's own order (not
    // sorted: it keeps no order of bytes).
    size_t sum = 0;
    for (auto _ : state) {
      agent.set_query("", 0);
      while (trie.predictive_search(agent)) {
        sum += agent.key().length() + 1;
      }
    }
    benchmark::DoNotOptimize(sum);
    SetItems(state, set->Keys().size());
    break;
  }
  }
  SetKeys(state, *set);
  if (kind == Kind::kHit) {
    SetBytesPerKey(state, *set, trie.io_size(), true);
  }
}
#endif

#ifdef STRINGTREE_HAVE_DARTS
// A unit of darts 0.32's array, as array() hands it out: the node's base,
// and the base of its parent (check). A node's terminal is at base + 0, its
// child by byte c at base + c + 1.
struct DartsUnit {
  int base;
  unsigned check;
};

// Lists the keys below the node at position node by trying each of the 257
// codes at each node (the double array keeps no list of a node's children),
// in unsigned byte order; visit(text) for each.
template <typename Visit>
size_t DartsList(const Darts::DoubleArray &trie, size_t node, std::string text,
                 Visit &&visit) {
  static_assert(sizeof(DartsUnit) ==
                sizeof(Darts::DoubleArray::value_type) + sizeof(unsigned));
  const auto *units = static_cast<const DartsUnit *>(trie.array());
  const size_t size = trie.size();
  struct Frame {
    int base;
    unsigned next; // the next code to try: 0 the terminal, c + 1 byte c
  };
  std::vector<Frame> stack{{units[node].base, 0}};
  size_t listed = 0;
  while (!stack.empty()) {
    Frame &top = stack.back();
    if (top.next > 256) {
      stack.pop_back();
      if (!stack.empty()) {
        text.pop_back();
      }
      continue;
    }
    const unsigned code = top.next++;
    const size_t at = static_cast<size_t>(top.base) + code;
    if (at >= size || units[at].check != static_cast<unsigned>(top.base)) {
      continue;
    }
    if (code == 0) {
      if (units[at].base < 0) {
        visit(text);
        ++listed;
      }
      continue;
    }
    text.push_back(static_cast<char>(code - 1));
    stack.push_back({units[at].base, 0});
  }
  return listed;
}

void DartsRow(benchmark::State &state, KeySet *set, Kind kind) {
  using Trie = Darts::DoubleArray;
  static std::unique_ptr<Trie> built;
  static const KeySet *builtFor = nullptr;
  if (builtFor != set) {
    built = std::make_unique<Trie>();
    const std::vector<std::string> &sorted = set->SortedKeys();
    std::vector<const char *> texts;
    std::vector<size_t> lengths;
    for (const std::string &text : sorted) {
      texts.push_back(text.c_str());
      lengths.push_back(text.size());
    }
    if (built->build(sorted.size(), texts.data(), lengths.data()) != 0) {
      state.SkipWithError("darts could not build the set");
      return;
    }
    builtFor = set;
  }
  const Trie &trie = *built;
  switch (kind) {
  case Kind::kHit:
  case Kind::kMiss:
    Lookups(state, kind == Kind::kHit ? set->Hits() : set->Misses(),
            [&trie](const std::string &q) {
              return trie.exactMatchSearch<Trie::result_type>(q.c_str(),
                                                              q.size()) >= 0;
            });
    break;
  case Kind::kLongest: {
    // Room for every prefix of the longest query.
    size_t longest = 0;
    for (const std::string &q : set->Extended()) {
      longest = std::max(longest, q.size());
    }
    std::vector<Trie::result_pair_type> found(longest + 1);
    Lookups(state, set->Extended(), [&](const std::string &q) {
      const size_t n = trie.commonPrefixSearch(q.c_str(), found.data(),
                                               found.size(), q.size());
      return n != 0 ? found[n - 1].length : 0;
    });
    break;
  }
  case Kind::kPrefix:
    Listings(state, set->Prefixes(), [&trie](const std::string &prefix) {
      size_t node = 0;
      size_t at = 0;
      if (trie.traverse(prefix.c_str(), node, at, prefix.size()) == -2) {
        return size_t{0};
      }
      size_t sum = 0;
      const size_t listed =
          DartsList(trie, node, prefix,
                    [&sum](const std::string &t) { sum += t.size(); });
      benchmark::DoNotOptimize(sum);
      return listed;
    });
    break;
  case Kind::kIterate: {
    size_t sum = 0;
    for (auto _ : state) {
      DartsList(trie, 0, std::string(),
                [&sum](const std::string &t) { sum += t.size() + 1; });
    }
    benchmark::DoNotOptimize(sum);
    SetItems(state, set->Keys().size());
    break;
  }
  }
  SetKeys(state, *set);
  if (kind == Kind::kHit) {
    SetBytesPerKey(state, *set, trie.total_size(), true);
  }
}
#endif

// --- Files: open, verify, save and load.

void OpenRow(benchmark::State &state, const std::string *path) {
  size_t bytes = 0;
  for (auto _ : state) {
    const CStringTreeSnapshot snapshot =
        CStringTreeSnapshot::Open(path->c_str());
    bytes = snapshot.Bytes();
    benchmark::DoNotOptimize(snapshot.Size());
  }
  SetItems(state, 1);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void OpenSetRow(benchmark::State &state, KeySet *set) {
  OpenRow(state, &set->File(false));
  SetKeys(state, *set);
}

// A file of about n * 500 bytes: n random strings of 500 bytes, which share
// almost nothing.
const std::string &BulkFile(size_t n) {
  static std::string path;
  if (path.empty()) {
    std::mt19937 random(17);
    CStringTree tree(true);
    std::string text(kBulkLength, ' ');
    for (size_t i = 0; i < n; ++i) {
      for (char &c : text) {
        c = static_cast<char>(1 + random() % 255);
      }
      tree.Add(text);
    }
    path = (Folder() / "bulk.tree").string();
    tree.Save(path.c_str());
  }
  return path;
}

void OpenBulkRow(benchmark::State &state, size_t n) {
  OpenRow(state, &BulkFile(n));
}

void VerifyRow(benchmark::State &state, KeySet *set, bool counts) {
  const CStringTreeSnapshot &snapshot = set->Snapshot(counts);
  for (auto _ : state) {
    snapshot.Verify();
  }
  SetItems(state, 1);
  SetKeys(state, *set);
  SetFileRate(state, snapshot.Bytes());
}

// The checksum alone over the same file's bytes, in memory: a pass over
// the file at the speed of memory, beside Verify's.
void HashRow(benchmark::State &state, KeySet *set, bool counts) {
  std::ifstream in(set->File(counts), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in),
                          std::istreambuf_iterator<char>()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(XXH3_64bits(bytes.data(), bytes.size()));
  }
  SetItems(state, 1);
  SetKeys(state, *set);
  SetFileRate(state, bytes.size());
}

// Adding the strings one by one: the tree a file row writes or reads. Items
// are the distinct keys in every file row, so that time ratios between
// these rows are ratios of whole operations.
void AddRow(benchmark::State &state, KeySet *set, bool counts) {
  for (auto _ : state) {
    std::optional<CStringTree> tree(counts ? set->CountsTree()
                                           : set->KeysTree());
    benchmark::DoNotOptimize(tree->Size());
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  SetItems(state, set->Keys().size());
  SetKeys(state, *set);
}

// Save to a path: a new file beside it, synced and renamed over it.
void SaveRow(benchmark::State &state, KeySet *set, bool counts) {
  const CStringTree &tree = set->Tree(counts);
  const std::string path =
      (Folder() / (set->name + (counts ? "-counts" : "") + "-saved.tree"))
          .string();
  for (auto _ : state) {
    tree.Save(path.c_str());
  }
  SetItems(state, set->Keys().size());
  SetKeys(state, *set);
  SetFileRate(state, std::filesystem::file_size(path));
}

// Save to a stream: writing the records alone, no disk.
void SaveStreamRow(benchmark::State &state, KeySet *set, bool counts) {
  const CStringTree &tree = set->Tree(counts);
  CountingBuffer buffer;
  std::ostream stream(&buffer);
  for (auto _ : state) {
    buffer.written = 0;
    tree.Save(stream);
  }
  SetItems(state, set->Keys().size());
  SetKeys(state, *set);
  SetFileRate(state, buffer.written);
}

void LoadRow(benchmark::State &state, KeySet *set, bool counts) {
  const std::string &path = set->File(counts);
  for (auto _ : state) {
    std::optional<CStringTree> tree(CStringTree::Load(path.c_str()));
    benchmark::DoNotOptimize(tree->Size());
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  SetItems(state, set->Keys().size());
  SetKeys(state, *set);
  SetFileRate(state, std::filesystem::file_size(path));
}

template <typename... Args>
void Register(const std::string &name, Args &&...args) {
  benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

} // namespace

void RegisterSnapshotBenchmarks(bool isShort) {
  sizes = isShort ? Sizes{5000, 50, 20000} : Sizes{200000, 1000, 200000};
  // The sets live until the program ends; the rows hold pointers to them.
  static std::vector<std::unique_ptr<KeySet>> sets;
  std::vector<std::string> words = WordList();
  if (words.empty()) {
    std::fprintf(stderr, "word list missing: its snapshot rows are skipped\n");
  } else {
    if (isShort) {
      words.resize(std::min<size_t>(words.size(), 5000));
    }
    sets.push_back(std::make_unique<KeySet>(
        "words", [words = std::move(words)] { return words; }));
  }
  const size_t randoms = isShort ? 15000 : 1500000;
  sets.push_back(
      std::make_unique<KeySet>("random-" + std::to_string(randoms),
                               [randoms] { return RandomStrings(randoms); }));
  // The set's name holds its size: the file is counted, not kept.
  const size_t pathCount = PathSet(isShort ? 20000 : SIZE_MAX).size();
  if (pathCount == 0) {
    std::fprintf(stderr, "no path set (STRINGTREE_BENCH_PATHS, written by "
                         "bench/make-paths.sh): its rows are skipped\n");
  } else {
    sets.push_back(std::make_unique<KeySet>(
        "paths-" + std::to_string(pathCount),
        [isShort] { return PathSet(isShort ? 20000 : SIZE_MAX); }));
  }

  const Kind kinds[] = {Kind::kHit, Kind::kMiss, Kind::kLongest, Kind::kPrefix,
                        Kind::kIterate};
  for (const std::unique_ptr<KeySet> &owned : sets) {
    KeySet *set = owned.get();
    for (const Kind kind : kinds) {
      const std::string row = std::string(KindName(kind)) + "/" + set->name;
      Register(row + "/CStringTreeSnapshot", SnapshotRow, set, kind, false);
      Register(row + "/CStringTreeSnapshot/counts-values", SnapshotRow, set,
               kind, true);
#ifdef STRINGTREE_HAVE_MARISA
      Register(row + "/marisa::Trie", MarisaRow, set, kind);
#endif
#ifdef STRINGTREE_HAVE_DARTS
      Register(row + "/Darts::DoubleArray", DartsRow, set, kind);
#endif
      Register(row + "/CStringTree/sorted", TreeRow, set, kind);
    }
    Register("snap-open/" + set->name + "/CStringTreeSnapshot", OpenSetRow,
             set);
    for (const bool counts : {false, true}) {
      const std::string tail = counts ? "/counts-values" : "";
      Register("snap-verify/" + set->name + "/CStringTreeSnapshot" + tail,
               VerifyRow, set, counts);
      Register("snap-verify/" + set->name + "/XXH3" + tail, HashRow, set,
               counts);
      const std::string tree = "/" + set->name + "/CStringTree/sorted" + tail;
      Register("file-add" + tree, AddRow, set, counts);
      Register("file-save" + tree, SaveRow, set, counts);
      Register("file-save-stream" + tree, SaveStreamRow, set, counts);
      Register("file-load" + tree, LoadRow, set, counts);
    }
  }
  const size_t bulkMB = sizes.bulkKeys * kBulkLength / 1000000;
  Register("snap-open/bulk-" + std::to_string(bulkMB) +
               "MB/CStringTreeSnapshot",
           OpenBulkRow, sizes.bulkKeys);
}
