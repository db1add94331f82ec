// Workloads, generated before any timing starts.
#ifndef STRINGTREE_BENCH_WORKLOADS_H
#define STRINGTREE_BENCH_WORKLOADS_H

#include <cstddef>
#include <string>
#include <vector>

// n strings drawn as the program's benchmark draws them, from a fixed seed.
std::vector<std::string> RandomStrings(size_t n);

// The system's English word list in file order; empty when it is missing.
std::vector<std::string> WordList();

std::vector<std::string> Shuffled(std::vector<std::string> strings);

#endif
