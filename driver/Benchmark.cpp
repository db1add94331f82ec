#include "driver/Benchmark.h"

#include "driver/Console.h"

#include <chrono>
#include <cstdlib>
#include <iostream>

namespace {

using Clock = std::chrono::steady_clock;

struct Mode {
  bool linear;
  bool sorting;
  const char *line;
};

const Mode kModes[] = {
    {true, false, "LINEAR search used, sorting NOT AVAILABLE"},
    {false, false, "CStringTree used, sorting DISABLED"},
    {false, true, "CStringTree used, sorting ENABLED"},
};

double SecondsBetween(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}

void PrintPassHeading(CStringTree &tree, const Mode &mode, unsigned seed) {
  PrintLine("Resetting random key");
  std::srand(seed);
  PrintBlankLine();
  PrintLine("<Purging>");
  tree.Purge();
  tree.SetSorting(mode.sorting);
  PrintLine(mode.line);
  std::cout << "Beginning insertion of " << kLastStringIndex
            << " strings of random lengths \nbetween 0 and 254 charaters in "
               "length";
  EndLine(std::cout);
  PrintLine("Total strings / Time elapsed during 3,000 additional insertions");
  PrintBlankLine();
}

void RunPass(CStringTree &tree, LinearStore &store, const Mode &mode,
             unsigned seed, char (&randomBuffer)[kWorkBufferSize]) {
  PrintPassHeading(tree, mode, seed);
  Clock::time_point start = Clock::now();
  int32_t duplicates = 0;
  for (int32_t index = 0; index <= kLastStringIndex; ++index) {
    DrawRandomString(randomBuffer);
    const bool duplicate = mode.linear ? store.Insert(randomBuffer) ==
                                             LinearStore::Outcome::Duplicate
                                       : InsertIntoTree(tree, randomBuffer);
    if (duplicate) {
      ++duplicates;
    }
    if (index != 0 && index % kReportInterval == 0) {
      const Clock::time_point now = Clock::now();
      WriteReport(std::cout, index, SecondsBetween(start, now), duplicates);
      start = now;
      duplicates = 0;
    }
  }
}

} // namespace

void DrawRandomString(char (&buffer)[kWorkBufferSize]) {
  const int length = std::rand() % (kMaxRandomLength + 1);
  for (int i = 0; i < length; ++i) {
    buffer[i] = static_cast<char>('a' + std::rand() % 25);
  }
  buffer[length] = '\0';
}

void WriteReport(std::ostream &out, int32_t index, double elapsed,
                 int32_t duplicates) {
  out << index << "\t" << elapsed << "\t seconds (" << duplicates
      << " duplicates)";
  EndLine(out);
}

bool InsertIntoTree(CStringTree &tree, const char *text) {
  const int32_t found = tree.Find(text, true);
  const bool added = tree.Add(text);
  if (added && found != 0) {
    PrintLine("Find() erroneously located ", text);
  }
  if (!added && found == 0) {
    PrintLine("Find() failed to locate ", text);
  }
  return !added;
}

void RunBenchmark(CStringTree &tree, LinearStore &store, unsigned seed,
                  char (&randomBuffer)[kWorkBufferSize]) {
  std::cout.precision(2);
  for (const Mode &mode : kModes) {
    RunPass(tree, store, mode, seed, randomBuffer);
  }
}
