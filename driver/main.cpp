// The self-test and benchmark program: a self-test over a fixed table, the
// dumps and an optional word file, then the insertion benchmark. It takes no
// arguments. It exits with status 0, whatever the self-tests find, unless
// writing its output fails: then it stops after the phase in which that
// happened, says so on standard error and exits with status 1. When memory
// runs out (std::bad_alloc anywhere in the run), it flushes what it printed
// so far, names the phase on standard error and exits with status 1.
#include "driver/Benchmark.h"
#include "driver/Console.h"
#include "driver/LinearStore.h"
#include "driver/ManualTablePhase.h"
#include "driver/WordFilePhase.h"
#include "tree/StringTree.h"

#include <csignal>
#include <ctime>
#include <iostream>
#include <new>

namespace {

// The phase under way, for the message when memory runs out.
const char *phase = "start-up";

// Runs the phases in order while the output can still be written.
void RunPhases(CStringTree &tree, Findings &findings) {
  LinearStore linearStore;
  PrintLine("Randomizing...");
  const std::time_t seed = std::time(nullptr);
  WorkBuffer textBuffer;

  phase = "manual test";
  RunManualTest(tree, textBuffer, findings);
  if (OutputFailed()) {
    return;
  }
  phase = "word file";
  RunWordFilePhase(tree, textBuffer, findings);
  if (OutputFailed()) {
    return;
  }
  phase = "benchmark";
  RunBenchmark(tree, linearStore, static_cast<unsigned>(seed), findings);
} // the linear store is freed here, before the tree is purged

// Runs the program; the tree and the linear store are freed when it returns
// or when memory runs out.
void Run(Findings &findings) {
  CStringTree tree(false);
  tree.SetSorting(true);
  RunPhases(tree, findings);
  tree.Purge();
  phase = "verdict";
  WriteVerdict(std::cerr, findings);
}

} // namespace

int main() {
  // A closed pipe then shows as a failed write, reported like any other.
  std::signal(SIGPIPE, SIG_IGN);
  Findings findings;
  try {
    Run(findings);
  } catch (const std::bad_alloc &) {
    OutputFailed(); // flushes what was printed before
    std::cerr << "stringtree_driver: out of memory in " << phase << '\n';
    return 1;
  }
  if (OutputFailed()) {
    std::cerr << "stringtree_driver: writing standard output failed: "
              << OutputFailureReason() << '\n';
    return 1;
  }
  return 0;
}
