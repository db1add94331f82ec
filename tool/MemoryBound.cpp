#include "MemoryBound.h"

#include "Arguments.h"
#include "Failure.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string_view>

namespace tool {

namespace {

// A run's writer (its label table of at most 16 MB, the tails it keeps, its
// chunk), the input's buffer, the program: what any build holds.
constexpr uint64_t kFixedPart = uint64_t{40} << 20;
// What a worker holds besides its tree: the batches waiting for it and
// those being filled and counted, of 256 KB each.
constexpr uint64_t kWorkerPart = uint64_t{2} << 20;

int ShiftOf(char unit) {
  switch (std::toupper(static_cast<unsigned char>(unit))) {
  case 'K':
    return 10;
  case 'M':
    return 20;
  case 'G':
    return 30;
  case 'T':
    return 40;
  default:
    return -1;
  }
}

// A limit of the process's control group (version 2, then version 1), or
// none.
uint64_t GroupLimit() {
  for (const char *path : {"/sys/fs/cgroup/memory.max",
                           "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
    std::ifstream in(path);
    uint64_t limit = 0;
    if (in >> limit && limit != 0) {
      return limit; // "max" reads as nothing
    }
  }
  return UINT64_MAX;
}

} // namespace

uint64_t ParseMemory(const char *text) {
  std::string_view word(text);
  int shift = 0;
  if (!word.empty() && ShiftOf(word.back()) >= 0) {
    shift = ShiftOf(word.back());
    word.remove_suffix(1);
  }
  const std::optional<uint64_t> number = ParseWhole(word, UINT64_MAX >> shift);
  if (!number) {
    throw UsageError(std::string("--memory needs a size: a whole number of "
                                 "bytes, or of K, M, G or T, not '") +
                     text + "'");
  }
  const uint64_t bytes = *number << shift;
  if (bytes < kLeastMemory) {
    throw UsageError("--memory needs at least " + SizeText(kLeastMemory) +
                     ", not " + text);
  }
  return bytes;
}

uint64_t DefaultMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  const uint64_t machine =
      pages > 0 && pageSize > 0
          ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)
          : UINT64_MAX;
  return std::max(std::min(machine, GroupLimit()) / 2, kLeastMemory);
}

std::string SizeText(uint64_t bytes) {
  static const char *const kUnits[] = {"", "K", "M", "G", "T"};
  size_t unit = 0;
  while (unit < 4 && bytes >> (10 * (unit + 1)) != 0) {
    ++unit;
  }
  const uint64_t scale = uint64_t{1} << (10 * unit);
  char text[32];
  if (bytes % scale == 0) {
    std::snprintf(text, sizeof text, "%llu%s",
                  static_cast<unsigned long long>(bytes / scale), kUnits[unit]);
  } else {
    std::snprintf(text, sizeof text, "%.1f%s",
                  static_cast<double>(bytes) / static_cast<double>(scale),
                  kUnits[unit]);
  }
  return text;
}

uint64_t TreeShare(uint64_t memory, unsigned jobs) {
  const uint64_t fixed = kFixedPart + uint64_t{jobs} * kWorkerPart;
  return memory > 2 * fixed ? memory - fixed : memory / 2;
}

} // namespace tool
