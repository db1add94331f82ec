#include "ContainerBenchmarks.h"

#include "Workloads.h"
#include "tree/StringTree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#ifdef STRINGTREE_HAVE_ABSL
#include <absl/container/flat_hash_map.h>
#endif

namespace {

struct SignedLess {
  bool operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
          return static_cast<signed char>(x) < static_cast<signed char>(y);
        });
  }
  using is_transparent = void;
};
using OrderedMap = std::map<std::string, uint32_t, SignedLess>;

struct Ordered {
  std::vector<std::string> strings; // stored
  std::vector<std::string> probes;  // mostly not stored
};

const Ordered &OrderedWorkload(size_t n) {
  static Ordered workload;
  if (workload.strings.size() != n) {
    workload = {RandomBytes(n, 1), RandomBytes(n, 2)};
  }
  return workload;
}

CStringTree TreeOf(const std::vector<std::string> &strings) {
  CStringTree tree(true);
  for (const std::string &text : strings) {
    tree.Add(text);
  }
  return tree;
}

OrderedMap MapOf(const std::vector<std::string> &strings) {
  OrderedMap map;
  for (const std::string &text : strings) {
    ++map[text];
  }
  return map;
}

void SetItems(benchmark::State &state, size_t perIteration) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(perIteration));
}

// --- Whole walks.

void TreeWalkForward(benchmark::State &state, size_t n) {
  const CStringTree tree = TreeOf(OrderedWorkload(n).strings);
  size_t sum = 0;
  for (auto _ : state) {
    for (auto it = tree.begin(); it != tree.end(); ++it) {
      sum += it.Text().size() + static_cast<size_t>(it.Count());
    }
  }
  benchmark::DoNotOptimize(sum);
  SetItems(state, tree.Size());
}

void TreeWalkBackward(benchmark::State &state, size_t n) {
  const CStringTree tree = TreeOf(OrderedWorkload(n).strings);
  size_t sum = 0;
  const CStringTree::const_iterator first = tree.begin();
  for (auto _ : state) {
    for (auto it = tree.end(); it != first;) {
      --it;
      sum += it.Text().size() + static_cast<size_t>(it.Count());
    }
  }
  benchmark::DoNotOptimize(sum);
  SetItems(state, tree.Size());
}

void MapWalkForward(benchmark::State &state, size_t n) {
  const OrderedMap map = MapOf(OrderedWorkload(n).strings);
  size_t sum = 0;
  for (auto _ : state) {
    for (auto it = map.begin(); it != map.end(); ++it) {
      sum += it->first.size() + it->second;
    }
  }
  benchmark::DoNotOptimize(sum);
  SetItems(state, map.size());
}

void MapWalkBackward(benchmark::State &state, size_t n) {
  const OrderedMap map = MapOf(OrderedWorkload(n).strings);
  size_t sum = 0;
  for (auto _ : state) {
    for (auto it = map.rbegin(); it != map.rend(); ++it) {
      sum += it->first.size() + it->second;
    }
  }
  benchmark::DoNotOptimize(sum);
  SetItems(state, map.size());
}

// --- Lower bounds of random probes.

void TreeLowerBound(benchmark::State &state, size_t n) {
  const Ordered &workload = OrderedWorkload(n);
  const CStringTree tree = TreeOf(workload.strings);
  size_t sum = 0;
  for (auto _ : state) {
    for (const std::string &probe : workload.probes) {
      const auto it = tree.LowerBound(probe);
      sum += it != tree.end() ? it.Text().size() : 0;
    }
  }
  benchmark::DoNotOptimize(sum);
  SetItems(state, workload.probes.size());
}

void MapLowerBound(benchmark::State &state, size_t n) {
  const Ordered &workload = OrderedWorkload(n);
  const OrderedMap map = MapOf(workload.strings);
  size_t sum = 0;
  for (auto _ : state) {
    for (const std::string &probe : workload.probes) {
      const auto it = map.lower_bound(probe);
      sum += it != map.end() ? it->first.size() : 0;
    }
  }
  benchmark::DoNotOptimize(sum);
  SetItems(state, workload.probes.size());
}

// --- Erasing every other string in an iterator loop (the filling is not
// timed).

template <typename Container, typename Make>
void EraseEveryOther(benchmark::State &state, size_t n, Make make) {
  const Ordered &workload = OrderedWorkload(n);
  size_t erased = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Container container = make(workload.strings);
    state.ResumeTiming();
    bool erase = true;
    for (auto it = container.begin(); it != container.end(); erase = !erase) {
      if (erase) {
        it = container.erase(it);
        ++erased;
      } else {
        ++it;
      }
    }
    state.PauseTiming();
    container = Container();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(erased);
  SetItems(state, erased / std::max<size_t>(1, state.iterations()));
}

// std::map's spelling of Erase, for the template above.
struct ErasingTree : CStringTree {
  ErasingTree() : CStringTree(true) {}
  const_iterator erase(const_iterator it) { return Erase(it); }
};

void TreeEraseEveryOther(benchmark::State &state, size_t n) {
  EraseEveryOther<ErasingTree>(state, n, [](const auto &strings) {
    ErasingTree tree;
    for (const std::string &text : strings) {
      tree.Add(text);
    }
    return tree;
  });
}

void MapEraseEveryOther(benchmark::State &state, size_t n) {
  EraseEveryOther<OrderedMap>(state, n, MapOf);
}

// --- Routing: the longest registered prefix of each path, and its value.

const Routes &RouteWorkload(size_t routes, size_t paths) {
  static Routes workload;
  if (workload.prefixes.size() != routes || workload.paths.size() != paths) {
    workload = MakeRoutes(routes, paths);
  }
  return workload;
}

void TreeRoute(benchmark::State &state, size_t routes, size_t paths) {
  const Routes &workload = RouteWorkload(routes, paths);
  CStringTree table(true);
  for (size_t i = 0; i < workload.prefixes.size(); ++i) {
    table.Add(workload.prefixes[i]);
    table.SetValue(workload.prefixes[i], static_cast<uint32_t>(i));
  }
  uint64_t sum = 0;
  for (auto _ : state) {
    for (const std::string &path : workload.paths) {
      const CStringTree::PrefixMatch match = table.LongestPrefixOf(path);
      sum += match.count != 0 ? match.value + match.length : 0;
    }
  }
  benchmark::DoNotOptimize(sum);
  SetItems(state, workload.paths.size());
}

#ifdef STRINGTREE_HAVE_ABSL
void HashRoute(benchmark::State &state, size_t routes, size_t paths) {
  const Routes &workload = RouteWorkload(routes, paths);
  absl::flat_hash_map<std::string_view, uint32_t> table;
  for (size_t i = 0; i < workload.prefixes.size(); ++i) {
    table.emplace(workload.prefixes[i], static_cast<uint32_t>(i));
  }
  uint64_t sum = 0;
  for (auto _ : state) {
    for (const std::string &path : workload.paths) {
      for (size_t length = path.size() + 1; length-- > 0;) {
        const auto found = table.find(std::string_view(path).substr(0, length));
        if (found != table.end()) {
          sum += found->second + length;
          break;
        }
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  SetItems(state, workload.paths.size());
}
#endif

// --- A prefix deep in the tree: "a", "aa", ... depth a's; the prefix holds
// all but the last 100.

CStringTree DeepTree(size_t depth) {
  CStringTree tree(true);
  std::string text;
  for (size_t k = 0; k < depth; ++k) {
    text += 'a';
    tree.Add(text);
  }
  return tree;
}

void DeepPrefixRange(benchmark::State &state, size_t depth) {
  const CStringTree tree = DeepTree(depth);
  const std::string prefix(depth - 100, 'a');
  size_t sum = 0;
  for (auto _ : state) {
    const CStringTree::PrefixRangeView range = tree.PrefixRange(prefix);
    for (auto it = range.begin(); it != range.end(); ++it) {
      sum += static_cast<size_t>(it.Count());
    }
  }
  benchmark::DoNotOptimize(sum);
  SetItems(state, 1);
}

void DeepForEach(benchmark::State &state, size_t depth) {
  const CStringTree tree = DeepTree(depth);
  const std::string prefix(depth - 100, 'a');
  size_t sum = 0;
  for (auto _ : state) {
    tree.ForEachWithPrefix(prefix, [&sum](const char *, size_t, int32_t count) {
      sum += static_cast<size_t>(count);
      return true;
    });
  }
  benchmark::DoNotOptimize(sum);
  SetItems(state, 1);
}

void DeepRemovePrefix(benchmark::State &state, size_t depth) {
  const CStringTree full = DeepTree(depth);
  const std::string prefix(depth - 100, 'a');
  size_t removed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CStringTree tree = full;
    state.ResumeTiming();
    removed += tree.RemovePrefix(prefix);
    state.PauseTiming();
    tree = CStringTree();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(removed);
  SetItems(state, 1);
}

template <typename... Args>
void Register(const std::string &name, Args &&...args) {
  benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

} // namespace

void RegisterContainerBenchmarks(size_t strings, size_t routes, size_t paths,
                                 size_t depth) {
  const std::string random = "/random-bytes-" + std::to_string(strings);
  const std::string tree = "/CStringTree/sorted";
  Register("walk-forward" + random + tree, TreeWalkForward, strings);
  Register("walk-forward" + random + "/std::map", MapWalkForward, strings);
  Register("walk-backward" + random + tree, TreeWalkBackward, strings);
  Register("walk-backward" + random + "/std::map", MapWalkBackward, strings);
  Register("lower-bound" + random + tree, TreeLowerBound, strings);
  Register("lower-bound" + random + "/std::map", MapLowerBound, strings);
  Register("erase-every-other" + random + tree, TreeEraseEveryOther, strings);
  Register("erase-every-other" + random + "/std::map", MapEraseEveryOther,
           strings);
  const std::string route =
      "/routes-" + std::to_string(routes) + "-paths-" + std::to_string(paths);
  Register("route" + route + tree, TreeRoute, routes, paths);
#ifdef STRINGTREE_HAVE_ABSL
  Register("route" + route + "/absl::flat_hash_map", HashRoute, routes, paths);
#endif
  const std::string deep = "/deep-" + std::to_string(depth);
  Register("deep-prefix" + deep + "/CStringTree/ForEachWithPrefix", DeepForEach,
           depth);
  Register("deep-prefix" + deep + "/CStringTree/PrefixRange", DeepPrefixRange,
           depth);
  Register("deep-prefix" + deep + "/CStringTree/RemovePrefix", DeepRemovePrefix,
           depth);
}
