/*
 * Times the insertion of one string sequence in three passes: the linear store, then the tree
 * unsorted and sorted. Each pass reseeds std::rand and purges the tree before it draws, so the
 * passes are comparable. In the tree passes each insertion also checks Find against Add, and
 * disagreements go into the findings without stopping the run.
 */
#include "driver/Benchmark.h"

#include "driver/Console.h"
#include "randomstring/RandomString.h"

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

// Only one row may be linear: the tree is purged for each pass but the store is not, so a second
// linear pass would meet its own strings as duplicates.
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
  // The program's fixed banner, "charaters", "0 and 254" and the newline
  // inside it included (the strings drawn are 0 to 24 letters long).
  std::cout << "Beginning insertion of " << kLastStringIndex
            << " strings of random lengths \nbetween 0 and 254 charaters in "
               "length";
  EndLine(std::cout);
  PrintLine("Total strings / Time elapsed during 3,000 additional insertions");
  PrintBlankLine();
}

void RunPass(CStringTree &tree, LinearStore &store, const Mode &mode,
             unsigned seed, Findings &findings) {
  PrintPassHeading(tree, mode, seed);
  WorkBuffer randomBuffer;
  Clock::time_point start = Clock::now();
  int32_t duplicates = 0;
  for (int32_t index = 0; index <= kLastStringIndex; ++index) {
    DrawRandomString(randomBuffer);
    // A Full outcome from the store counts as no duplicate. The tree's time includes its search as
    // well as its insert.
    const bool duplicate =
        mode.linear
            ? store.Insert(randomBuffer) == LinearStore::Outcome::Duplicate
            : InsertIntoTree(tree, randomBuffer, findings);
    if (duplicate) {
      ++duplicates;
    }
    // Index 0 gives no report, so the first interval holds 3001 strings (0 to 3000) and the later
    // four 3000 each.
    if (index != 0 && index % kReportInterval == 0) {
      const Clock::time_point now = Clock::now();
      WriteReport(std::cout, index, SecondsBetween(start, now), duplicates);
      // now was read before the report was written, so the writing falls into the next interval's
      // time.
      start = now;
      duplicates = 0;
    }
  }
}

} // namespace

void WriteReport(std::ostream &out, int32_t index, double elapsed,
                 int32_t duplicates) {
  out << index << "\t" << elapsed << "\t seconds (" << duplicates
      << " duplicates)";
  EndLine(out);
}

bool InsertIntoTree(CStringTree &tree, const char *text, Findings &findings) {
  // The search must come before Add; afterwards it would find the text whether or not it had been
  // stored before.
  const int32_t found = tree.Find(text, true);
  const bool added = tree.Add(text);
  if (added && found != 0) {
    ReportFailure(findings, "Find() erroneously located ", text);
  }
  if (!added && found == 0) {
    ReportFailure(findings, "Find() failed to locate ", text);
  }
  return !added;
}

void RunBenchmark(CStringTree &tree, LinearStore &store, unsigned seed,
                  Findings &findings) {
  // In the default float format this means two significant digits: 0.01234 prints as 0.012. The
  // setting stays on std::cout after the run.
  std::cout.precision(2);
  for (const Mode &mode : kModes) {
    RunPass(tree, store, mode, seed, findings);
  }
}
