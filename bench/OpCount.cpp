// The tree's benchmark step (Find, then Add) over n random strings, for
// callgrind: only StepAll is counted (--toggle-collect=StepAll*), so its
// instruction and cache-miss totals divided by n are the cost of one step.
//
//   opcount N [sorted|unsorted]
#include "Workloads.h"
#include "tree/StringTree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

__attribute__((noinline)) long StepAll(CStringTree &tree,
                                       const std::vector<std::string> &strings) {
  long found = 0;
  for (const std::string &s : strings) {
    found += tree.Find(s.c_str(), true);
    found += tree.Add(s.c_str());
  }
  return found;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: opcount N [sorted|unsorted]\n");
    return 2;
  }
  const size_t n = std::strtoul(argv[1], nullptr, 10);
  const bool sorting = argc < 3 || std::strcmp(argv[2], "unsorted") != 0;
  const std::vector<std::string> strings = RandomStrings(n);
  CStringTree tree(sorting);
  const long found = StepAll(tree, strings);
  std::printf("%zu steps, %zu distinct, %ld\n", n, tree.Size(), found);
  return 0;
}
