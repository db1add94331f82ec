// build's memory bound (--memory SIZE): the size parsed, the default, and
// the share of it the counted trees may hold before they are written out
// as a sorted run (stringtree::SpilledRuns) and emptied.
#ifndef STRINGTREE_TOOL_MEMORYBOUND_H
#define STRINGTREE_TOOL_MEMORYBOUND_H

#include <cstdint>
#include <string>

namespace tool {

// The smallest bound taken: below it the fixed part (the writer of a run,
// the batches of the workers) would leave the trees nothing.
constexpr uint64_t kLeastMemory = uint64_t{64} << 20;

// SIZE: a whole number of bytes, or of K, M, G or T (powers of 1024; either
// case). Throws UsageError naming --memory for anything else, or a size
// below kLeastMemory.
uint64_t ParseMemory(const char *text);

// Half of the memory the process may use: the machine's, or its control
// group's limit where that is smaller.
uint64_t DefaultMemory();

// "256M", "1.5G": a size as --help and messages say it.
std::string SizeText(uint64_t bytes);

// The bytes the trees of a build on `jobs` threads may hold under memory:
// the rest is for what a build holds besides them (a run's writer, the
// batches of lines on their way to the workers, the program itself).
uint64_t TreeShare(uint64_t memory, unsigned jobs);

} // namespace tool

#endif
