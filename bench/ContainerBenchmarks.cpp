#include "ContainerBenchmarks.h"

#include "Workloads.h"
#include "tree/StringTree.h"
#include "tree/StringTreeSnapshot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#ifdef STRINGTREE_HAVE_ABSL
#include <absl/container/flat_hash_map.h>
#endif

namespace {

// Whether plain char is signed depends on the platform, so the casts fix the order. Byte 0x80
// counts as -128 and sorts before 'a' (97), where an unsigned comparison would put it after. A
// string that is a prefix of another sorts first.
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

// The two vectors are generated by separate calls, so a probe equals a stored string just by
// chance.
struct Ordered {
  std::vector<std::string> strings; // stored
  std::vector<std::string> probes;  // mostly not stored
};

// The number of stored strings is the cache key: a repeated n hands back the same vectors. A
// different n overwrites them in place, so a reference from an earlier call then sees the new
// data.
const Ordered &OrderedWorkload(size_t n) {
  static Ordered workload;
  if (workload.strings.size() != n) {
    workload = {RandomBytes(n, 1), RandomBytes(n, 2)};
  }
  return workload;
}

// A string that occurs twice in the input is added twice, which raises its count, as the increment
// in MapOf does.
CStringTree TreeOf(const std::vector<std::string> &strings) {
  CStringTree tree(true);
  for (const std::string &text : strings) {
    tree.Add(text);
  }
  return tree;
}

// operator[] creates a missing entry with 0, so the value ends as the number of occurrences: a
// string met three times ends at 3.
OrderedMap MapOf(const std::vector<std::string> &strings) {
  OrderedMap map;
  for (const std::string &text : strings) {
    ++map[text];
  }
  return map;
}

// Call it after the timed loop, when iterations() covers the whole run. 200 iterations over 1000
// strings give 200000 items, from which the library derives the rate.
void SetItems(benchmark::State &state, size_t perIteration) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(perIteration));
}

// --- Whole walks.

void TreeWalkForward(benchmark::State &state, size_t n) {
  // The tree is filled before the loop starts the clock, so the walk alone is timed.
  const CStringTree tree = TreeOf(OrderedWorkload(n).strings);
  size_t sum = 0;
  for (auto _ : state) {
    for (auto it = tree.begin(); it != tree.end(); ++it) {
      // Reading both the text and the count makes the walk pay for what a real reader needs, not
      // just for stepping.
      sum += it.Text().size() + static_cast<size_t>(it.Count());
    }
  }
  benchmark::DoNotOptimize(sum);
  SetItems(state, tree.Size());
}

void TreeWalkBackward(benchmark::State &state, size_t n) {
  const CStringTree tree = TreeOf(OrderedWorkload(n).strings);
  size_t sum = 0;
  // Fetched once, because the loop compares against it at each step and the tree does not change.
  const CStringTree::const_iterator first = tree.begin();
  for (auto _ : state) {
    // The iterator starts past the last string, so it steps back before it reads. The loop ends
    // once the first string has been read, and in an empty tree end() equals begin() and nothing
    // is decremented.
    for (auto it = tree.end(); it != first;) {
      --it;
      sum += it.Text().size() + static_cast<size_t>(it.Count());
    }
  }
  benchmark::DoNotOptimize(sum);
  SetItems(state, tree.Size());
}

// The counterpart of TreeWalkForward: same strings, same sum of lengths and counts, so the two
// rates can be compared directly.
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
    // A reverse iterator does the step back when it is dereferenced, so this visits the same
    // entries as the tree's decrementing loop, from last to first.
    for (auto it = map.rbegin(); it != map.rend(); ++it) {
      sum += it->first.size() + it->second;
    }
  }
  benchmark::DoNotOptimize(sum);
  SetItems(state, map.size());
}

// --- Lower bounds of random probes.

void TreeLowerBound(benchmark::State &state, size_t n) {
  // One call supplies both the stored strings and the probes, and the reference stays good for the
  // run because nothing here asks for another n.
  const Ordered &workload = OrderedWorkload(n);
  const CStringTree tree = TreeOf(workload.strings);
  size_t sum = 0;
  for (auto _ : state) {
    for (const std::string &probe : workload.probes) {
      const auto it = tree.LowerBound(probe);
      // A probe greater than the last stored string yields end(), which must not be read, so it
      // adds 0.
      sum += it != tree.end() ? it.Text().size() : 0;
    }
  }
  benchmark::DoNotOptimize(sum);
  // The unit of work is one probe, not one stored string.
  SetItems(state, workload.probes.size());
}

void MapLowerBound(benchmark::State &state, size_t n) {
  const Ordered &workload = OrderedWorkload(n);
  const OrderedMap map = MapOf(workload.strings);
  size_t sum = 0;
  for (auto _ : state) {
    for (const std::string &probe : workload.probes) {
      // SignedLess gives the map the tree's byte order, so both searches look for the same
      // successor.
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
  // Make builds a fresh container from the strings for each iteration, since the loop below uses
  // up half of it.
  const Ordered &workload = OrderedWorkload(n);
  size_t erased = 0;
  for (auto _ : state) {
    // Filling would outweigh the erasing, so the clock stands still while the container is made.
    state.PauseTiming();
    Container container = make(workload.strings);
    state.ResumeTiming();
    // Starting with true erases the first, third, fifth string and so on: of five distinct strings
    // three go and two stay. The flag flips in the loop header, so it changes after an erase and
    // after a skip alike.
    bool erase = true;
    for (auto it = container.begin(); it != container.end(); erase = !erase) {
      if (erase) {
        // erase() invalidates the iterator it is given and returns the following one, so the
        // result must be taken and no extra increment made, or a string would be skipped.
        it = container.erase(it);
        ++erased;
      } else {
        ++it;
      }
    }
    state.PauseTiming();
    // Frees the surviving strings while the clock is stopped. Left to the end of the scope, that
    // work would be timed.
    container = Container();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(erased);
  // Each iteration erases the same number, so the division is exact and SetItems multiplies it
  // back to the total. The max guards against dividing by zero iterations.
  SetItems(state, erased / std::max<size_t>(1, state.iterations()));
}

// std::map's spelling of Erase, for the template above.
struct ErasingTree : CStringTree {
  // The template resets its container with Container(), so a default constructor is needed, and it
  // passes the same true as the other trees here.
  ErasingTree() : CStringTree(true) {}
  const_iterator erase(const_iterator it) { return Erase(it); }
};

void TreeEraseEveryOther(benchmark::State &state, size_t n) {
  // TreeOf returns a plain CStringTree, which has no erase() in this spelling, so the filling is
  // repeated for the derived type.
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

// --- Routing: the route of each request path, and its value.
//
// A router takes the longest registered prefix that ends at a segment
// boundary: "/api/admin" takes "/api/admin/7" but not "/api/administrator".
// The tree answers with LongestSegmentPrefixOf(path, '/'), on the mutable
// tree and on a snapshot of it; a hash map is probed as a router probes it:
// the whole path, then at each '/' from the last one down the prefix with
// the '/' (a folder route such as "/static/css/") and the prefix without
// it. Every one of them must give every path the same route and value: that
// is checked once before any timing, and the run stops if they differ. A
// second pair answers another question, the longest byte prefix (a hash map
// probed at every length, the tree's LongestPrefixOf), and is checked the
// same way; the workload is checked to route many paths differently under
// the two questions, so that segments matter in it.

const Routes &RouteWorkload(size_t routes, size_t paths) {
  // Both sizes form the cache key. The route benchmarks ask for the same pair and so share one
  // set, while a table build asks for a single path and replaces it.
  static Routes workload;
  if (workload.prefixes.size() != routes || workload.paths.size() != paths) {
    workload = MakeRoutes(routes, paths);
  }
  return workload;
}

CStringTree RouteTree(const Routes &workload) {
  CStringTree table(true);
  for (size_t i = 0; i < workload.prefixes.size(); ++i) {
    // A route's value is its index in prefixes. The hash tables use the same numbering, which lets
    // CheckRoutes compare values across routers.
    table.Assign(workload.prefixes[i], static_cast<uint32_t>(i));
  }
  return table;
}

// A route: the prefix's length and value; length SIZE_MAX for none.
struct Route {
  size_t length;
  uint32_t value;
};
// Length 0 is a possible answer, the empty prefix, so "none" needs a length that no real path can
// have.
constexpr Route kNoRoute{SIZE_MAX, 0};

// A count of 0 in the match means that no stored prefix fitted, and its length and value are then
// ignored.
Route FromMatch(const CStringTree::PrefixMatch &match) {
  return match.count != 0 ? Route{match.length, match.value} : kNoRoute;
}

// find(view) gives a pointer to the value or null.
template <typename Find> Route SlashRoute(std::string_view path, Find &&find) {
  // The whole path ends at a boundary too and is the longest candidate, so it is tried first.
  if (const uint32_t *value = find(path)) {
    return {path.size(), *value};
  }
  // Candidates come longest first, so the first hit is the answer. For "/api/admin/7" without an
  // exact route the slash at index 10 gives "/api/admin/" (11 bytes) and "/api/admin" (10), the
  // one at 4 gives "/api/" and "/api", and the one at 0 gives "/" and the empty prefix.
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] != '/') {
      continue;
    }
    // When the slash is the last byte, the prefix that includes it is the whole path, which has
    // been probed already.
    if (i + 1 < path.size()) {
      if (const uint32_t *value = find(path.substr(0, i + 1))) {
        return {i + 1, *value};
      }
    }
    if (const uint32_t *value = find(path.substr(0, i))) {
      return {i, *value};
    }
  }
  return kNoRoute;
}

template <typename Find>
Route EveryLengthRoute(std::string_view path, Find &&find) {
  // The decrement in the condition makes the lengths run from path.size() down to 0 inclusive,
  // without the unsigned counter wrapping inside the body. A 12-byte path costs up to 13 probes,
  // against 7 in SlashRoute for one with three slashes.
  for (size_t length = path.size() + 1; length-- > 0;) {
    if (const uint32_t *value = find(path.substr(0, length))) {
      return {length, *value};
    }
  }
  return kNoRoute;
}

// No route counts as 0, because adding SIZE_MAX would wrap the sum and spoil the mean that
// TimeRoutes reports.
uint64_t RouteSum(Route route) {
  return route.length == SIZE_MAX ? 0 : route.length + route.value;
}

// The tables of the routers. The unordered map's keys view the workload's
// strings (it has no lookup by a view in C++17); absl's own theirs.
#ifdef STRINGTREE_HAVE_ABSL
using AbslRoutes = absl::flat_hash_map<std::string, uint32_t>;
AbslRoutes AbslTable(const Routes &workload) {
  AbslRoutes table;
  for (size_t i = 0; i < workload.prefixes.size(); ++i) {
    table.insert_or_assign(workload.prefixes[i], static_cast<uint32_t>(i));
  }
  return table;
}
// The lambda refers to the table and returns a pointer into it, so the table has to outlive it and
// stay unchanged while the pointer is in use.
auto AbslFind(const AbslRoutes &table) {
  return [&table](std::string_view key) -> const uint32_t * {
    // absl's own string_view, which this build of absl may not alias to
    // std::string_view.
    const auto found = table.find(absl::string_view(key.data(), key.size()));
    return found != table.end() ? &found->second : nullptr;
  };
}
#endif
using StdRoutes = std::unordered_map<std::string_view, uint32_t>;
// Since the keys are views, the table must be gone before RouteWorkload is asked for other sizes,
// which would free the strings under it.
StdRoutes StdTable(const Routes &workload) {
  StdRoutes table;
  for (size_t i = 0; i < workload.prefixes.size(); ++i) {
    table.insert_or_assign(workload.prefixes[i], static_cast<uint32_t>(i));
  }
  return table;
}
// The same contract as AbslFind, a pointer to the value or null, so SlashRoute and
// EveryLengthRoute work with either table.
auto StdFind(const StdRoutes &table) {
  return [&table](std::string_view key) -> const uint32_t * {
    const auto found = table.find(key);
    return found != table.end() ? &found->second : nullptr;
  };
}

// The check before timing: once a process; exits when two routers differ.
void CheckRoutes(const Routes &workload) {
  // Several route benchmarks call this first, and the flag spares all but the first of them the
  // cost.
  static bool checked = false;
  if (checked) {
    return;
  }
  checked = true;
  const CStringTree tree = RouteTree(workload);
  const CStringTreeSnapshot snapshot = MappedCopy(tree);
  const StdRoutes std = StdTable(workload);
#ifdef STRINGTREE_HAVE_ABSL
  const AbslRoutes absl = AbslTable(workload);
#endif
  size_t differ = 0;
  // Comparing the value as well as the length catches a router that finds the right prefix but
  // returns another route's number.
  auto same = [](Route a, Route b) {
    return a.length == b.length && a.value == b.value;
  };
  for (const std::string &path : workload.paths) {
    // The mutable tree's two answers are the reference: the segment answer is held against the
    // snapshot and SlashRoute, the byte answer against EveryLengthRoute.
    const Route segment = FromMatch(tree.LongestSegmentPrefixOf(path, '/'));
    const Route bytes = FromMatch(tree.LongestPrefixOf(path));
    bool ok =
        same(segment, FromMatch(snapshot.LongestSegmentPrefixOf(path, '/'))) &&
        same(segment, SlashRoute(path, StdFind(std))) &&
        same(bytes, EveryLengthRoute(path, StdFind(std)));
#ifdef STRINGTREE_HAVE_ABSL
    ok = ok && same(segment, SlashRoute(path, AbslFind(absl))) &&
         same(bytes, EveryLengthRoute(path, AbslFind(absl)));
#endif
    // A path without a route stops the run as well, so the workload has to give each path at least
    // one matching segment prefix.
    if (!ok || segment.length == SIZE_MAX) {
      std::fprintf(stderr, "route: the routers differ on %s\n", path.c_str());
      std::exit(1);
    }
    // The comparison yields 0 or 1, so this counts the paths on which the two questions part.
    differ += !same(segment, bytes);
  }
  // At least one path in twenty must differ. Of 1000 paths, 49 stop the run (980 is less than
  // 1000) and 50 let it go on.
  if (differ * 20 < workload.paths.size()) {
    std::fprintf(stderr,
                 "route: only %zu of %zu paths route differently by "
                 "segments and by bytes; the workload does not test "
                 "segments\n",
                 differ, workload.paths.size());
    std::exit(1);
  }
}

template <typename Answer>
void TimeRoutes(benchmark::State &state, const Routes &workload,
                Answer &&answer) {
  // answer is called once per path in each iteration and returns a Route, which RouteSum folds
  // into a number that depends on both its fields.
  uint64_t sum = 0;
  for (auto _ : state) {
    for (const std::string &path : workload.paths) {
      sum += RouteSum(answer(path));
    }
  }
  benchmark::DoNotOptimize(sum);
  // A separate pass after the timed loop, so its cost is not measured. Being a single pass, its
  // mean does not depend on the iteration count, and routers that answer the same question report
  // the same figure.
  uint64_t once = 0;
  size_t bytes = 0;
  for (const std::string &path : workload.paths) {
    once += RouteSum(answer(path));
    bytes += path.size();
  }
  state.counters["answer_per_query"] =
      static_cast<double>(once) / static_cast<double>(workload.paths.size());
  state.counters["path_bytes"] =
      static_cast<double>(bytes) / static_cast<double>(workload.paths.size());
  SetItems(state, workload.paths.size());
}

void TreeRoute(benchmark::State &state, size_t routes, size_t paths) {
  const Routes &workload = RouteWorkload(routes, paths);
  CheckRoutes(workload);
  // Built after the check and before the loop, so neither is part of the measured time.
  const CStringTree table = RouteTree(workload);
  TimeRoutes(state, workload, [&table](const std::string &path) {
    return FromMatch(table.LongestSegmentPrefixOf(path, '/'));
  });
}

void SnapshotRoute(benchmark::State &state, size_t routes, size_t paths) {
  const Routes &workload = RouteWorkload(routes, paths);
  CheckRoutes(workload);
  // The tree given to MappedCopy is a temporary that ends with this statement, so the timed
  // lookups have just the snapshot to work with.
  const CStringTreeSnapshot table = MappedCopy(RouteTree(workload));
  TimeRoutes(state, workload, [&table](const std::string &path) {
    return FromMatch(table.LongestSegmentPrefixOf(path, '/'));
  });
}

void TreeBytesRoute(benchmark::State &state, size_t routes, size_t paths) {
  const Routes &workload = RouteWorkload(routes, paths);
  CheckRoutes(workload);
  const CStringTree table = RouteTree(workload);
  TimeRoutes(state, workload, [&table](const std::string &path) {
    // Answers the byte question, so its answer_per_query is to be compared with the every-length
    // hash probe, not with the segment routers.
    return FromMatch(table.LongestPrefixOf(path));
  });
}

void StdRoute(benchmark::State &state, size_t routes, size_t paths) {
  const Routes &workload = RouteWorkload(routes, paths);
  CheckRoutes(workload);
  const StdRoutes table = StdTable(workload);
  TimeRoutes(state, workload, [&table](const std::string &path) {
    // StdFind makes a small lambda holding one reference, so creating it anew for each path costs
    // next to nothing beside the probes.
    return SlashRoute(path, StdFind(table));
  });
}

#ifdef STRINGTREE_HAVE_ABSL
void HashRoute(benchmark::State &state, size_t routes, size_t paths) {
  const Routes &workload = RouteWorkload(routes, paths);
  CheckRoutes(workload);
  const AbslRoutes table = AbslTable(workload);
  TimeRoutes(state, workload, [&table](const std::string &path) {
    return SlashRoute(path, AbslFind(table));
  });
}

void HashEveryLengthRoute(benchmark::State &state, size_t routes,
                          size_t paths) {
  const Routes &workload = RouteWorkload(routes, paths);
  CheckRoutes(workload);
  const AbslRoutes table = AbslTable(workload);
  TimeRoutes(state, workload, [&table](const std::string &path) {
    // The byte-prefix counterpart of HashRoute on the same table: it probes each length where the
    // other probes at slashes.
    return EveryLengthRoute(path, AbslFind(table));
  });
}
#endif

// --- Building a routing table: every route with its value. Like the fills
// of the string stores (StoreBenchmarks.cpp) it runs once in a process of
// its own, from a heap no earlier build warmed: kBuilds tables, each new and
// all kept until the time is taken, destroyed after it. Each table is then
// checked: every route stored once, with its value.
constexpr size_t kBuilds = 50;

template <typename Table, typename Build, typename Check>
void BuildRoutes(benchmark::State &state, size_t routes, Build &&build,
                 Check &&check) {
  // Building needs the prefixes alone, so one path is enough.
  const Routes &workload = RouteWorkload(routes, 1);
  // The empty tables are constructed before the clock starts. They are destroyed when the function
  // returns, after the check, so neither end is timed.
  std::vector<Table> tables(kBuilds);
  // Registered with one iteration (RegisterOnce): each table filled once.
  for (auto _ : state) {
    for (Table &table : tables) {
      build(table, workload.prefixes);
    }
  }
  for (const Table &table : tables) {
    if (!check(table, workload.prefixes)) {
      std::fprintf(stderr, "route-build: a table is not the routes\n");
      std::exit(1);
    }
  }
  // With 1000 routes this reports 50 * 1000 = 50000 items, one per stored route.
  SetItems(state, kBuilds * workload.prefixes.size());
}

void TreeAssignRoutes(benchmark::State &state, size_t routes) {
  BuildRoutes<CStringTree>(
      state, routes,
      [](CStringTree &table, const std::vector<std::string> &prefixes) {
        for (size_t i = 0; i < prefixes.size(); ++i) {
          table.Assign(prefixes[i], static_cast<uint32_t>(i));
        }
      },
      [](const CStringTree &table, const std::vector<std::string> &prefixes) {
        for (size_t i = 0; i < prefixes.size(); ++i) {
          // A missing value is an empty optional and differs from every number, so route 0 cannot
          // pass by accident. Find must give 1, which shows that Assign stored the string once.
          if (table.Value(prefixes[i]) != std::optional<uint32_t>(i) ||
              table.Find(prefixes[i]) != 1) {
            return false;
          }
        }
        // The size catches extra strings, which the loop over the prefixes cannot see. A prefix
        // listed twice would fail as well, so the workload's prefixes have to be distinct.
        return table.Size() == prefixes.size();
      });
}

// The two descents a table took before Assign: Add, then SetValue.
void TreeAddSetValueRoutes(benchmark::State &state, size_t routes) {
  BuildRoutes<CStringTree>(
      state, routes,
      [](CStringTree &table, const std::vector<std::string> &prefixes) {
        for (size_t i = 0; i < prefixes.size(); ++i) {
          table.Add(prefixes[i]);
          // The value goes to a string that Add has just stored, so the key is searched for twice
          // per route, where Assign takes it once.
          table.SetValue(prefixes[i], static_cast<uint32_t>(i));
        }
      },
      [](const CStringTree &table, const std::vector<std::string> &prefixes) {
        for (size_t i = 0; i < prefixes.size(); ++i) {
          if (table.Value(prefixes[i]) != std::optional<uint32_t>(i)) {
            return false;
          }
        }
        return table.Size() == prefixes.size();
      });
}

template <typename Map>
void MapAssignRoutes(benchmark::State &state, size_t routes) {
  BuildRoutes<Map>(
      state, routes,
      [](Map &table, const std::vector<std::string> &prefixes) {
        for (size_t i = 0; i < prefixes.size(); ++i) {
          // Map has std::string keys here, so the build includes copying each prefix, unlike
          // StdTable, whose keys are views.
          table.insert_or_assign(prefixes[i], static_cast<uint32_t>(i));
        }
      },
      [](const Map &table, const std::vector<std::string> &prefixes) {
        for (size_t i = 0; i < prefixes.size(); ++i) {
          const auto found = table.find(prefixes[i]);
          if (found == table.end() || found->second != i) {
            return false;
          }
        }
        return table.size() == prefixes.size();
      });
}

// --- Every stored string once, with its count: the tree's range-for (each
// step hands out an Entry, a copy of the string), its iterator read in place
// (Text() and Count()), its visitor ForEachWithPrefix("", visit), and a
// range-for over a std::map of the same strings and counts. Random strings
// of the program's kind.

const CStringTree &IterateTree(size_t n) {
  static CStringTree tree(true);
  // The n the tree was last filled for. It starts at 0, which fits the empty tree the static
  // begins as.
  static size_t made = 0;
  if (made != n) {
    // Starts over from an empty tree, or the strings and counts of the previous size would remain
    // in the new one.
    tree = CStringTree(true);
    for (const std::string &text : RandomStrings(n)) {
      tree.Tally(text);
    }
    made = n;
  }
  return tree;
}

void TreeRangeFor(benchmark::State &state, size_t n) {
  // The first of the three tree walks to run fills the shared tree, before its loop, and the
  // others reuse it.
  const CStringTree &tree = IterateTree(n);
  size_t sum = 0;
  for (auto _ : state) {
    for (const auto &entry : tree) {
      sum += entry.text.size() + static_cast<size_t>(entry.count);
    }
  }
  benchmark::DoNotOptimize(sum);
  // The sum grows over the iterations, so dividing by iterations times strings gives the mean
  // length plus count: 8-byte strings stored once give 9. The walks report this same measure, so a
  // differing figure would show that they did not read the same data.
  state.counters["answer_per_query"] =
      static_cast<double>(sum) /
      static_cast<double>(state.iterations() * tree.Size());
  SetItems(state, tree.Size());
}

void TreeIteratorWalk(benchmark::State &state, size_t n) {
  const CStringTree &tree = IterateTree(n);
  size_t sum = 0;
  for (auto _ : state) {
    for (auto it = tree.begin(); it != tree.end(); ++it) {
      sum += it.Text().size() + static_cast<size_t>(it.Count());
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["answer_per_query"] =
      static_cast<double>(sum) /
      static_cast<double>(state.iterations() * tree.Size());
  SetItems(state, tree.Size());
}

void TreeVisitorWalk(benchmark::State &state, size_t n) {
  const CStringTree &tree = IterateTree(n);
  size_t sum = 0;
  for (auto _ : state) {
    // The callback receives a pointer and a length, so it needs no string object. Returning true
    // keeps the walk going.
    tree.ForEachWithPrefix("",
                           [&sum](const char *, size_t length, int32_t count) {
                             sum += length + static_cast<size_t>(count);
                             return true;
                           });
  }
  benchmark::DoNotOptimize(sum);
  state.counters["answer_per_query"] =
      static_cast<double>(sum) /
      static_cast<double>(state.iterations() * tree.Size());
  SetItems(state, tree.Size());
}

void MapRangeFor(benchmark::State &state, size_t n) {
  // Ordered by std::string's own comparison, not SignedLess. The order does not affect the sum, as
  // the whole map is read.
  std::map<std::string, int32_t> map;
  for (const std::string &text : RandomStrings(n)) {
    ++map[text];
  }
  size_t sum = 0;
  for (auto _ : state) {
    for (const auto &[text, count] : map) {
      sum += text.size() + static_cast<size_t>(count);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["answer_per_query"] =
      static_cast<double>(sum) /
      static_cast<double>(state.iterations() * map.size());
  SetItems(state, map.size());
}

// --- A prefix deep in the tree: "a", "aa", ... depth a's; the prefix holds
// all but the last 100.

CStringTree DeepTree(size_t depth) {
  CStringTree tree(true);
  std::string text;
  // Each string extends the previous one by a byte, so the strings are nested: depth 3 gives "a",
  // "aa" and "aaa".
  for (size_t k = 0; k < depth; ++k) {
    text += 'a';
    tree.Add(text);
  }
  return tree;
}

void DeepPrefixRange(benchmark::State &state, size_t depth) {
  const CStringTree tree = DeepTree(depth);
  // With depth 1000 the prefix is 900 bytes long, and the strings under it are those of 900 to
  // 1000 bytes, 101 in number. The subtraction is unsigned, so depth must be at least 100.
  const std::string prefix(depth - 100, 'a');
  size_t sum = 0;
  for (auto _ : state) {
    // The range is made inside the loop, so finding the place deep in the tree is timed along with
    // the walk.
    const CStringTree::PrefixRangeView range = tree.PrefixRange(prefix);
    for (auto it = range.begin(); it != range.end(); ++it) {
      sum += static_cast<size_t>(it.Count());
    }
  }
  benchmark::DoNotOptimize(sum);
  // One item is one complete prefix query, however many strings it yields.
  SetItems(state, 1);
}

void DeepForEach(benchmark::State &state, size_t depth) {
  const CStringTree tree = DeepTree(depth);
  const std::string prefix(depth - 100, 'a');
  size_t sum = 0;
  for (auto _ : state) {
    // The same prefix and the same sum of counts as DeepPrefixRange, taken through the visitor
    // instead of iterators.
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
    // Removal changes the tree, so each iteration works on a new copy of full, made while the
    // clock is stopped.
    CStringTree tree = full;
    state.ResumeTiming();
    removed += tree.RemovePrefix(prefix);
    state.PauseTiming();
    // Lets go of what is left of the copy before timing resumes, so that destroying it does not
    // count as removal.
    tree = CStringTree();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(removed);
  SetItems(state, 1);
}

// --- Whole walks of a chain "a", "aa", ... depth a's, each way: every step
// of a walk backwards leaves one level and enters one, as a step forward
// does. Only the counts are read, so a step's own cost is what is timed.

enum class Walk { kForward, kBackward, kReverseIterator };

template <typename Trie> size_t WalkOnce(const Trie &trie, Walk walk) {
  size_t sum = 0;
  if (walk == Walk::kForward) {
    for (auto it = trie.begin(); it != trie.end(); ++it) {
      sum += static_cast<size_t>(it.Count());
    }
  } else if (walk == Walk::kBackward) {
    for (auto it = trie.end(), first = trie.begin(); it != first;) {
      --it;
      sum += static_cast<size_t>(it.Count());
    }
  } else {
    for (auto it = trie.rbegin(); it != trie.rend(); ++it) {
      sum += static_cast<size_t>(it.Count());
    }
  }
  return sum;
}

template <typename Trie>
void DeepWalk(benchmark::State &state, const Trie &trie, Walk walk) {
  size_t sum = 0;
  for (auto _ : state) {
    sum += WalkOnce(trie, walk);
  }
  benchmark::DoNotOptimize(sum);
  SetItems(state, trie.Size());
}

void DeepTreeWalk(benchmark::State &state, size_t depth, Walk walk) {
  DeepWalk(state, DeepTree(depth), walk);
}

void DeepSnapshotWalk(benchmark::State &state, size_t depth, Walk walk) {
  DeepWalk(state, MappedCopy(DeepTree(depth)), walk);
}

// The arguments after the function are kept by the library and passed behind the State when the
// benchmark runs. UseRealTime makes wall-clock time decide the iteration count and the rates.
template <typename... Args>
void Register(const std::string &name, Args &&...args) {
  benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

// A build that runs once, as the fills do.
template <typename... Args>
void RegisterOnce(const std::string &name, Args &&...args) {
  // The fixed count matters to BuildRoutes: if the library chose more iterations, the later ones
  // would refill tables that already hold the routes.
  benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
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
  Register("route" + route + "/CStringTreeSnapshot", SnapshotRoute, routes,
           paths);
  Register("route" + route + "/std::unordered_map", StdRoute, routes, paths);
  Register("route" + route + tree + "-byte-prefix", TreeBytesRoute, routes,
           paths);
#ifdef STRINGTREE_HAVE_ABSL
  Register("route" + route + "/absl::flat_hash_map", HashRoute, routes, paths);
  Register("route" + route + "/absl::flat_hash_map-every-length",
           HashEveryLengthRoute, routes, paths);
#endif
  const std::string build = "route-build/routes-" + std::to_string(routes);
  RegisterOnce(build + tree, TreeAssignRoutes, routes);
  RegisterOnce(build + tree + "-add-setvalue", TreeAddSetValueRoutes, routes);
  RegisterOnce(build + "/std::unordered_map",
               MapAssignRoutes<std::unordered_map<std::string, uint32_t>>,
               routes);
#ifdef STRINGTREE_HAVE_ABSL
  RegisterOnce(build + "/absl::flat_hash_map",
               MapAssignRoutes<absl::flat_hash_map<std::string, uint32_t>>,
               routes);
#endif
  const std::string iterate = "iterate/random-" + std::to_string(strings);
  Register(iterate + tree, TreeRangeFor, strings);
  Register(iterate + tree + "-iterator", TreeIteratorWalk, strings);
  Register(iterate + tree + "-visitor", TreeVisitorWalk, strings);
  Register(iterate + "/std::map", MapRangeFor, strings);
  const std::string deep = "/deep-" + std::to_string(depth);
  Register("deep-prefix" + deep + "/CStringTree/ForEachWithPrefix", DeepForEach,
           depth);
  Register("deep-prefix" + deep + "/CStringTree/PrefixRange", DeepPrefixRange,
           depth);
  Register("deep-prefix" + deep + "/CStringTree/RemovePrefix", DeepRemovePrefix,
           depth);
  // Twice the depth, twice the time: the chain at both depths in every mode.
  const std::pair<const char *, Walk> walks[] = {
      {"forward", Walk::kForward},
      {"backward", Walk::kBackward},
      {"reverse-iterator", Walk::kReverseIterator}};
  for (const size_t chain : {size_t{20000}, size_t{40000}}) {
    const std::string at = "deep-walk/deep-" + std::to_string(chain);
    for (const auto &[name, walk] : walks) {
      Register(at + "/CStringTree/" + name, DeepTreeWalk, chain, walk);
      Register(at + "/CStringTreeSnapshot/" + name, DeepSnapshotWalk, chain,
               walk);
    }
  }
}
