// The self-test and benchmark program: a self-test over a fixed table, the
// dumps and an optional word file, then the insertion benchmark. It takes no
// arguments. It exits with status 0, whatever the self-tests find, unless
// writing its output fails: then it stops after the phase in which that
// happened, says so on standard error and exits with status 1.
#include "driver/Benchmark.h"
#include "driver/Console.h"
#include "driver/LinearStore.h"
#include "driver/ManualTablePhase.h"
#include "driver/WordFilePhase.h"
#include "tree/StringTree.h"

#include <csignal>
#include <ctime>
#include <iostream>

namespace {

// Runs the phases in order while the output can still be written.
void RunPhases(CStringTree &tree, Findings &findings) {
  LinearStore linearStore;
  PrintLine("Randomizing...");
  const std::time_t seed = std::time(nullptr);
  WorkBuffer textBuffer;

  RunManualTest(tree, textBuffer, findings);
  if (OutputFailed()) {
    return;
  }
  RunWordFilePhase(tree, textBuffer, findings);
  if (OutputFailed()) {
    return;
  }
  RunBenchmark(tree, linearStore, static_cast<unsigned>(seed), findings);
} // the linear store is freed here, before the tree is purged

} // namespace

int main() {
  // A closed pipe then shows as a failed write, reported like any other.
  std::signal(SIGPIPE, SIG_IGN);
  CStringTree tree(false);
  tree.SetSorting(true);
  Findings findings;
  RunPhases(tree, findings);
  tree.Purge();

  WriteVerdict(std::cerr, findings);
  if (OutputFailed()) {
    std::cerr << "stringtree_driver: writing standard output failed: "
              << OutputFailureReason() << '\n';
    return 1;
  }
  return 0;
}
