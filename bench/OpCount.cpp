// One kind of operation over a workload, for callgrind: only Measured is
// counted (--toggle-collect=Measured*), so its instruction and cache-miss
// totals divided by the operations it makes are the cost of one.
//
//   opcount N [sorted|unsorted]
//   [step|tally|words|words-tally|lower-bound|route]
//
// step: Find, then Add, of N of the program's random strings; tally: Tally
// of the same; words, words-tally: the same over the first N words of the
// shuffled word list (all of them for N 0); lower-bound: N random probes
// into a sorted tree of N random byte strings; route: the longest of 20,000
// prefixes for each of N paths.
#include "Workloads.h"
#include "tree/StringTree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

long Route(const CStringTree &table, const std::vector<std::string> &paths) {
  long found = 0;
  for (const std::string &path : paths) {
    const CStringTree::PrefixMatch match = table.LongestPrefixOf(path);
    found += match.count != 0 ? static_cast<long>(match.value) : -1;
  }
  return found;
}

} // namespace

// The counted part; which operation is chosen before it.
__attribute__((noinline)) long
Measured(long (*run)(CStringTree &, const std::vector<std::string> &),
         CStringTree &tree, const std::vector<std::string> &input) {
  return run(tree, input);
}

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: opcount N [sorted|unsorted] "
                         "[step|tally|words|words-tally|lower-bound|route]\n");
    return 2;
  }
  const size_t n = std::strtoul(argv[1], nullptr, 10);
  const bool sorting = argc < 3 || std::strcmp(argv[2], "unsorted") != 0;
  const std::string op = argc < 4 ? "step" : argv[3];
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
  } else if (op == "route") {
    Routes routes = MakeRoutes(20000, n);
    for (size_t i = 0; i < routes.prefixes.size(); ++i) {
      tree.Add(routes.prefixes[i]);
      tree.SetValue(routes.prefixes[i], static_cast<uint32_t>(i));
    }
    input = std::move(routes.paths);
    run = [](CStringTree &t, const std::vector<std::string> &paths) {
      return Route(t, paths);
    };
  } else {
    std::fprintf(stderr, "opcount: unknown operation %s\n", op.c_str());
    return 2;
  }
  const long found = Measured(run, tree, input);
  std::printf("%zu operations, %zu strings, %ld\n", input.size(), tree.Size(),
              found);
  return 0;
}
