// The peer benchmark suite: CStringTree against the string containers a user
// would otherwise pick, on the program's own workload, larger random
// workloads, a real word list, searches alone and case-insensitive searches.
//
// Memory: bytes per distinct string are the growth of glibc's allocated heap
// (mallinfo2's uordblks) while one store is filled, so every store's node,
// label and bookkeeping allocations count, malloc overhead included, plus
// what a store maps on its own (the tree's huge-page slabs).
//
// STRINGTREE_BENCH_SHORT=1 keeps only small inputs (for CI).
#include "ContainerBenchmarks.h"
#include "PrefixBenchmarks.h"
#include "SnapshotBenchmarks.h"
#include "Stores.h"
#include "Workloads.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

struct Workload {
  std::string name;
  std::vector<std::string> strings;
};

// Allocated heap bytes: small chunks from the arenas plus large ones mapped
// on their own.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Bytes a store maps outside the heap, which HeapInUse does not see: the
// tree's huge-page slabs.
template <typename Store, typename = void>
struct MapsMemory : std::false_type {};
template <typename Store>
struct MapsMemory<
    Store,
    std::void_t<
        decltype(std::declval<const Store &>().tree.Memory().mappedBytes)>>
    : std::true_type {};

template <typename Store> size_t MappedBytes(const Store &store) {
  if constexpr (MapsMemory<Store>::value) {
    return store.tree.Memory().mappedBytes;
  } else {
    return 0;
  }
}

size_t DistinctCount(const std::vector<std::string> &strings) {
  std::unordered_map<std::string, int> distinct;
  for (const std::string &s : strings) {
    ++distinct[s];
  }
  return distinct.size();
}

template <typename Store>
void Insert(benchmark::State &state, const Workload *workload) {
  const std::vector<std::string> &strings = workload->strings;
  size_t duplicates = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<Store>();
    state.ResumeTiming();
    for (const std::string &s : strings) {
      duplicates += store->Step(s);
    }
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(duplicates);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(strings.size()));

  const size_t before = HeapInUse();
  auto store = std::make_unique<Store>();
  for (const std::string &s : strings) {
    store->Step(s);
  }
  const size_t bytes = HeapInUse() - before + MappedBytes(*store);
  state.counters["bytes_per_string"] =
      static_cast<double>(bytes) / static_cast<double>(DistinctCount(strings));
}

// The timed part of the lookup benchmarks: every query once per iteration.
template <typename Store>
void TimeLookups(benchmark::State &state, const Store &store,
                 const std::vector<std::string> &queries) {
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string &q : queries) {
      found += store.Contains(q);
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(queries.size()));
}

// Searches alone on a store filled with the workload: hits are the stored
// strings, misses the same strings with a byte appended that never occurs.
template <typename Store>
void Search(benchmark::State &state, const Workload *workload, bool hits) {
  Store store;
  for (const std::string &s : workload->strings) {
    store.Step(s);
  }
  std::vector<std::string> queries = workload->strings;
  if (!hits) {
    for (std::string &q : queries) {
      q += '#';
    }
  }
  TimeLookups(state, store, queries);
}

// Case-insensitive lookups of upper-cased words: the tree's own search
// against a map keyed by the folded string.
struct CaselessTree {
  CStringTree tree{true};
  void Add(const std::string &s) { tree.Add(s.c_str()); }
  bool Contains(const std::string &q) const {
    return tree.Find(q.c_str(), false) != 0;
  }
};

template <typename Map> struct CaselessMap {
  Map map;
  void Add(const std::string &s) { ++map[Folded(s)]; }
  bool Contains(const std::string &q) const {
    return map.find(Folded(q)) != map.end();
  }
};

template <typename Store>
void Caseless(benchmark::State &state, const Workload *workload) {
  Store store;
  std::vector<std::string> queries;
  for (const std::string &s : workload->strings) {
    store.Add(s);
    std::string upper = s;
    stringtree::AsciiUpperInPlace(upper.data());
    queries.push_back(upper);
  }
  TimeLookups(state, store, queries);
}

// Registers a benchmark timed by the wall clock, reported in milliseconds.
template <typename... Args>
void RegisterTimed(const std::string &name, Args &&...args) {
  benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

// Large workloads run twice per repetition, so that one slow run does not
// decide a figure.
template <typename Store> void RegisterStore(const Workload &workload) {
  auto *benchmark = benchmark::RegisterBenchmark(
      ("insert/" + workload.name + "/" + Store::kName).c_str(), Insert<Store>,
      &workload);
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
  if (workload.strings.size() >= 1000000) {
    benchmark->Iterations(2);
  }
}

template <typename Store> void RegisterSearch(const Workload &workload) {
  if constexpr (std::is_same_v<Store, TreeTallyStore>) {
    return; // its searches are the sorted tree's
  }
  for (const bool hits : {true, false}) {
    RegisterTimed(std::string("search-") + (hits ? "hit" : "miss") + "/" +
                      workload.name + "/" + Store::kName,
                  Search<Store>, &workload, hits);
  }
}

template <typename... Stores> void RegisterInserts(const Workload &workload) {
  (RegisterStore<Stores>(workload), ...);
}

template <typename... Stores> void RegisterSearches(const Workload &workload) {
  (RegisterSearch<Stores>(workload), ...);
}

#define ALL_STORES                                                             \
  TreeStore<true>, TreeStore<false>, TreeTallyStore, SetStore, UnorderedStore, \
      UnorderedEmplaceStore ABSL_STORE HATTRIE_STORE JUDY_STORE
#ifdef STRINGTREE_HAVE_ABSL
#define ABSL_STORE , AbslStore, AbslEmplaceStore
#else
#define ABSL_STORE
#endif
#ifdef STRINGTREE_HAVE_HATTRIE
#define HATTRIE_STORE , HatTrieStore
#else
#define HATTRIE_STORE
#endif
#ifdef STRINGTREE_HAVE_JUDY
#define JUDY_STORE , JudyStore
#else
#define JUDY_STORE
#endif

} // namespace

int main(int argc, char **argv) {
  const bool isShort = std::getenv("STRINGTREE_BENCH_SHORT") != nullptr;
  // Workloads live until the end of main; benchmarks hold pointers to them.
  std::vector<std::unique_ptr<Workload>> workloads;
  auto add = [&workloads](std::string name, std::vector<std::string> strings) {
    workloads.push_back(std::make_unique<Workload>(
        Workload{std::move(name), std::move(strings)}));
    return workloads.back().get();
  };

  const Workload *program = add("program-15001", RandomStrings(15001));
  RegisterInserts<ALL_STORES>(*program);
  const std::vector<size_t> sizes =
      isShort ? std::vector<size_t>{15000}
              : std::vector<size_t>{15000, 150000, 1500000, 5000000};
  for (const size_t n : sizes) {
    RegisterInserts<ALL_STORES>(
        *add("random-" + std::to_string(n), RandomStrings(n)));
  }

  std::vector<std::string> words = WordList();
  if (words.empty()) {
    std::fprintf(stderr, "word list missing: install wamerican; its "
                         "workloads are skipped\n");
  } else {
    if (isShort) {
      words.resize(std::min<size_t>(words.size(), 5000));
    }
    const Workload *inOrder = add("words", words);
    RegisterPrefixBenchmarks(inOrder->strings);
    const Workload *shuffled = add("words-shuffled", Shuffled(words));
    RegisterInserts<ALL_STORES>(*inOrder);
    RegisterInserts<ALL_STORES>(*shuffled);
    RegisterSearches<ALL_STORES>(*shuffled);
    RegisterTimed("caseless/words-shuffled/CStringTree/sorted",
                  Caseless<CaselessTree>, shuffled);
    RegisterTimed("caseless/words-shuffled/std::map-folded",
                  Caseless<CaselessMap<std::map<std::string, int>>>, shuffled);
    RegisterTimed("caseless/words-shuffled/std::unordered_map-folded",
                  Caseless<CaselessMap<std::unordered_map<std::string, int>>>,
                  shuffled);
  }
  RegisterSearches<ALL_STORES>(*program);
  if (isShort) {
    RegisterContainerBenchmarks(20000, 2000, 20000, 2000);
  } else {
    RegisterContainerBenchmarks(1000000, 20000, 1000000, 20000);
  }
  RegisterSnapshotBenchmarks(isShort);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
