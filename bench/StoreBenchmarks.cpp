// The peer benchmark suite: CStringTree against the string containers a user
// would otherwise pick, on the program's own workload, larger random
// workloads, a real word list, a text of words to count (a Zipf law over the
// word list), searches alone and case-insensitive searches.
//
// Kinds insert and count fill an empty store, each store counting as its
// users write it (Stores.h), once, in a process of its own (see Insert);
// the counts are checked: every repeat counted once, or the run stops.
//
// Memory: bytes per distinct string are the growth of glibc's allocated heap
// (mallinfo2's uordblks) while one store is filled, so every store's node,
// label and bookkeeping allocations count, malloc overhead included, plus
// what a store maps on its own (the tree's huge-page slabs).
//
// STRINGTREE_BENCH_SHORT=1 keeps only small inputs (for CI).
#include "ContainerBenchmarks.h"
#include "LookupBenchmarks.h"
#include "MergeBenchmarks.h"
#include "PrefixBenchmarks.h"
#include "SnapshotBenchmarks.h"
#include "Stores.h"
#include "Workloads.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// A workload made when a benchmark first needs it, so that a process that
// runs one fill makes only that fill's input.
struct Workload {
  std::string name;
  std::function<std::vector<std::string>()> make;
  std::vector<std::string> made;
  bool ready = false;
  const std::vector<std::string> &Strings() {
    if (!ready) {
      made = make();
      ready = true;
    }
    return made;
  }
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

// A fill is timed as a user meets it: once, in a process of its own (run.sh
// runs each fill alone), from a heap that no earlier fill of the process has
// warmed, so the first touches of every page the store takes are in the
// time. A small workload fills several stores, each new and all kept until
// the time is taken, so that the time is long enough to measure and every
// fill still touches memory of its own; the stores are destroyed after the
// timing (its time is the counter destroy_ns_per_string).
//
// The suite used to time fills as Google Benchmark iterations of one
// process that had run every smaller fill of the same store before, and
// gave JudySL a JudySLGet before each JudySLIns. That put JudySL behind the
// tree where a fill in a fresh process puts it ahead, for two reasons
// (bench/NOTES.md has the figures). On a heap that an earlier
// JudySLFreeArray emptied, glibc hands JudySL's small nodes out of its free
// bins, scattered, so JudySL misses the cache 1.8x as often (callgrind). The
// tree carves nodes from 32 KB blocks in order and misses as often as on a
// fresh heap, and its last fill's memory is still in the cache. And the Get
// added 30% to JudySL's instructions.
// STRINGTREE_BENCH_WARM_FILLS=K fills and destroys K stores before the
// timed fill, to measure a warm heap on purpose.
constexpr size_t kFillStrings = 1500000;

long MinorFaults() {
  struct rusage use {};
  getrusage(RUSAGE_SELF, &use);
  return use.ru_minflt;
}

// Nanoseconds the process has spent in the kernel: page faults, the
// zeroing of new pages, brk and mmap.
double SystemNanos() {
  struct rusage use {};
  getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_stime.tv_sec) * 1e9 +
         static_cast<double>(use.ru_stime.tv_usec) * 1e3;
}

size_t WarmFills() {
  const char *text = std::getenv("STRINGTREE_BENCH_WARM_FILLS");
  return text != nullptr ? std::strtoul(text, nullptr, 10) : 0;
}

template <typename Store>
void Insert(benchmark::State &state, Workload *workload) {
  const std::vector<std::string> &strings = workload->Strings();
  const size_t copies = std::max<size_t>(1, kFillStrings / strings.size());
  // Warm fills, each timed as the timed fill is (its stores kept until its
  // time is taken), then destroyed: the first of them starts from the
  // fresh heap, so one process shows both.
  std::vector<double> warm;
  for (size_t k = WarmFills(); k > 0; --k) {
    std::vector<std::unique_ptr<Store>> held;
    for (size_t c = 0; c < copies; ++c) {
      held.push_back(std::make_unique<Store>());
    }
    size_t repeats = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::unique_ptr<Store> &store : held) {
      for (const std::string &s : strings) {
        repeats += store->Step(s);
      }
    }
    const std::chrono::duration<double, std::nano> took =
        std::chrono::steady_clock::now() - start;
    // A const reference: Google Benchmark's DoNotOptimize of a mutable
    // lvalue has come out of g++ 12 with the value wrong afterwards.
    benchmark::DoNotOptimize(static_cast<const size_t &>(repeats));
    warm.push_back(took.count() / static_cast<double>(copies * strings.size()));
  }
  std::vector<std::unique_ptr<Store>> stores;
  stores.reserve(copies);
  for (size_t c = 0; c < copies; ++c) {
    stores.push_back(std::make_unique<Store>());
  }
  const size_t before = HeapInUse();
  const long faultsBefore = MinorFaults();
  const double systemBefore = SystemNanos();
  size_t duplicates = 0;
  for (auto _ : state) {
    for (const std::unique_ptr<Store> &store : stores) {
      for (const std::string &s : strings) {
        duplicates += store->Step(s);
      }
    }
  }
  const long faults = MinorFaults() - faultsBefore;
  const double system = SystemNanos() - systemBefore;
  const size_t steps =
      static_cast<size_t>(state.iterations()) * copies * strings.size();
  state.SetItemsProcessed(static_cast<int64_t>(steps));
  const size_t bytes = HeapInUse() - before + copies * MappedBytes(*stores[0]);
  const size_t distinct = DistinctCount(strings);
  // Every store has counted every repeat as one: else the figure is not a
  // count's, and the run stops.
  if (duplicates != copies * (strings.size() - distinct)) {
    std::fprintf(stderr, "%s: %zu repeats counted in %s, not %zu\n",
                 Store::kName, duplicates, workload->name.c_str(),
                 copies * (strings.size() - distinct));
    std::exit(1);
  }
  const auto start = std::chrono::steady_clock::now();
  stores.clear();
  const std::chrono::duration<double, std::nano> destroy =
      std::chrono::steady_clock::now() - start;
  state.counters["bytes_per_string"] =
      static_cast<double>(bytes) / static_cast<double>(copies * distinct);
  state.counters["destroy_ns_per_string"] =
      destroy.count() / static_cast<double>(copies * strings.size());
  // A page's first touch is a minor fault: a fill from a fresh heap takes
  // about one for every 4 KB it holds, one on a warm heap next to none.
  state.counters["page_faults_per_string"] =
      static_cast<double>(faults) / static_cast<double>(steps);
  for (size_t k = 0; k < warm.size(); ++k) {
    state.counters["warm_fill_" + std::to_string(k + 1) + "_ns_per_string"] =
        warm[k];
  }
  state.counters["system_ns_per_string"] = system / static_cast<double>(steps);
  state.counters["copies"] = static_cast<double>(copies);
  state.counters["distinct"] = static_cast<double>(distinct);
  state.counters["duplicates_per_copy"] =
      static_cast<double>(duplicates) / static_cast<double>(copies);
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
// A store with a step to take once it is filled (Filled()).
template <typename Store, typename = void>
struct HasFilled : std::false_type {};
template <typename Store>
struct HasFilled<Store, std::void_t<decltype(std::declval<Store &>().Filled())>>
    : std::true_type {};

template <typename Store>
void Search(benchmark::State &state, Workload *workload, bool hits) {
  Store store;
  for (const std::string &s : workload->Strings()) {
    store.Step(s);
  }
  if constexpr (HasFilled<Store>::value) {
    store.Filled();
  }
  std::vector<std::string> queries = workload->Strings();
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
void Caseless(benchmark::State &state, Workload *workload) {
  Store store;
  std::vector<std::string> queries;
  for (const std::string &s : workload->Strings()) {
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

// A fill runs once (see Insert): one iteration, no warm-up run.
template <typename Store>
void RegisterStore(const std::string &kind, Workload &workload) {
  benchmark::RegisterBenchmark(
      (kind + "/" + workload.name + "/" + Store::kName).c_str(), Insert<Store>,
      &workload)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
}

template <typename Store> void RegisterSearch(Workload &workload) {
  if constexpr (std::is_same_v<Store, TreeFindAddStore>
#ifdef STRINGTREE_HAVE_JUDY
                || std::is_same_v<Store, JudyGetInsStore>
#endif
  ) {
    return; // their searches are the sorted tree's and JudySL's
  }
  for (const bool hits : {true, false}) {
    RegisterTimed(std::string("search-") + (hits ? "hit" : "miss") + "/" +
                      workload.name + "/" + Store::kName,
                  Search<Store>, &workload, hits);
  }
}

template <typename... Stores>
void RegisterInserts(Workload &workload, const std::string &kind = "insert") {
  (RegisterStore<Stores>(kind, workload), ...);
}

template <typename... Stores> void RegisterSearches(Workload &workload) {
  (RegisterSearch<Stores>(workload), ...);
}

#define ALL_STORES                                                             \
  TreeStore<true>, TreeFindAddStore, TreeStore<false>, SetStore,               \
      SetEmplaceStore, UnorderedStore,                                         \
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
#define JUDY_STORE , JudyStore, JudyGetInsStore
#else
#define JUDY_STORE
#endif

} // namespace

int main(int argc, char **argv) {
  const bool isShort = std::getenv("STRINGTREE_BENCH_SHORT") != nullptr;
  // Workloads live until the end of main; benchmarks hold pointers to them.
  std::vector<std::unique_ptr<Workload>> workloads;
  auto add = [&workloads](std::string name,
                          std::function<std::vector<std::string>()> make) {
    workloads.push_back(std::make_unique<Workload>());
    workloads.back()->name = std::move(name);
    workloads.back()->make = std::move(make);
    return workloads.back().get();
  };

  Workload *program = add("program-15001", [] { return RandomStrings(15001); });
  RegisterInserts<ALL_STORES>(*program);
  const std::vector<size_t> sizes =
      isShort ? std::vector<size_t>{15000}
              : std::vector<size_t>{15000, 150000, 1500000, 5000000};
  for (const size_t n : sizes) {
    RegisterInserts<ALL_STORES>(
        *add("random-" + std::to_string(n), [n] { return RandomStrings(n); }));
  }

  std::vector<std::string> words = WordList();
  if (words.empty()) {
    std::fprintf(stderr, "word list missing: install wamerican; its "
                         "workloads are skipped\n");
  } else {
    if (isShort) {
      words.resize(std::min<size_t>(words.size(), 5000));
    }
    Workload *inOrder = add("words", [words] { return words; });
    // The short mode's list is shorter than either size: all of it then.
    RegisterPrefixBenchmarks(inOrder->Strings(),
                             isShort ? std::vector<size_t>{words.size()}
                                     : std::vector<size_t>{10000, 100000});
    RegisterLookupBenchmarks(words);
    Workload *shuffled =
        add("words-shuffled", [words] { return Shuffled(words); });
    RegisterInserts<ALL_STORES>(*inOrder);
    RegisterInserts<ALL_STORES>(*shuffled);
    // Counting the words of a text: a Zipf law over the whole list.
    const size_t textWords = isShort ? 100000 : 4000000;
    RegisterInserts<ALL_STORES>(
        *add("zipf-words-" + std::to_string(textWords),
             [textWords] { return ZipfWords(textWords); }),
        "count");
    RegisterMergeBenchmarks(textWords);
    RegisterSearches<ALL_STORES, TreeCompactedStore>(*shuffled);
    RegisterTimed("caseless/words-shuffled/CStringTree/sorted",
                  Caseless<CaselessTree>, shuffled);
    RegisterTimed("caseless/words-shuffled/std::map-folded",
                  Caseless<CaselessMap<std::map<std::string, int>>>, shuffled);
    RegisterTimed("caseless/words-shuffled/std::unordered_map-folded",
                  Caseless<CaselessMap<std::unordered_map<std::string, int>>>,
                  shuffled);
  }
  RegisterSearches<ALL_STORES, TreeCompactedStore>(*program);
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
