// The self-test and benchmark program: a manual test over a fixed table, the
// dumps and an optional word file, then the insertion benchmark. It takes no
// arguments and always exits with status 0.
#include "driver/Benchmark.h"
#include "driver/Console.h"
#include "driver/LinearStore.h"
#include "driver/ManualTest.h"
#include "driver/WordFilePhase.h"
#include "tree/StringTree.h"

#include <ctime>

int main() {
  CStringTree tree(false);
  tree.SetSorting(true);
  {
    LinearStore linearStore;
    PrintLine("Randomizing...");
    const std::time_t seed = std::time(nullptr);

    char textBuffer[kWorkBufferSize];
    char upperBuffer[kWorkBufferSize];
    char randomBuffer[kWorkBufferSize];

    RunManualTest(tree, textBuffer);
    RunWordFilePhase(tree, textBuffer, upperBuffer);
    RunBenchmark(tree, linearStore, static_cast<unsigned>(seed), randomBuffer);
  } // the linear store is freed here, before the tree is purged
  tree.Purge();
  return 0;
}
