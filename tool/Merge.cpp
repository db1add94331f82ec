// merge INPUT... -o OUT [-j N] [--quiet]: one tree file of every string of the
// input tree files, written by stringtree::MergeTreeFiles: counts added, a
// string's value the last input's that holds it.
#include "Arguments.h"
#include "Commands.h"
#include "Failure.h"
#include "ParallelCount.h"

#include <tree/StringTreeSnapshot.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace tool {

int Merge(int argc, char **argv) {
  const auto started = std::chrono::steady_clock::now();
  std::string output;
  bool quiet = false;
  unsigned jobs = DefaultJobs();
  const std::vector<std::string> inputs = ParseOptions(
      argc, argv,
      {{"output", 'o', true}, {"quiet", 'q', false}, {"jobs", 'j', true}},
      [&](std::string_view name, const char *value) {
        if (name == "output") {
          output = value;
        } else if (name == "jobs") {
          jobs = ParseJobs(value);
        } else {
          quiet = true;
        }
      });
  if (output.empty()) {
    throw UsageError("merge needs -o OUT");
  }
  if (output == "-") {
    throw UsageError("merge writes a file: -o - is not taken");
  }
  if (inputs.empty()) {
    throw UsageError("merge needs an INPUT");
  }
  try {
    stringtree::MergeTreeFiles(inputs, output.c_str(),
                               stringtree::SaveOptions{jobs});
  } catch (const stringtree::FormatError &error) {
    throw Failure(error.what()); // it names the input
  } catch (const std::invalid_argument &error) {
    throw Failure(error.what()); // an unsorted input, named
  }
  if (!quiet) {
    const CStringTreeSnapshot merged =
        CStringTreeSnapshot::Open(output.c_str());
    const std::chrono::duration<double> seconds =
        std::chrono::steady_clock::now() - started;
    std::fprintf(stderr,
                 "stringtree: wrote %s: %zu inputs, %zu distinct strings, "
                 "%zu bytes, %.2f s\n",
                 output.c_str(), inputs.size(), merged.Size(), merged.Bytes(),
                 seconds.count());
  }
  return 0;
}

} // namespace tool
