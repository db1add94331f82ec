// build INPUT... -o OUT [--values FILE] [--unsorted]: a tree of the lines
// of the inputs, written to OUT with CStringTree::Save (a new file renamed
// over OUT).
#include "Arguments.h"
#include "Commands.h"
#include "Failure.h"
#include "LineReader.h"
#include "Progress.h"

#include <tree/StringTree.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tool {

namespace {

struct BuildRequest {
  std::vector<std::string> inputs;
  std::string output;
  std::string values; // empty for none
  bool sorted = true;
};

BuildRequest ParseBuild(int argc, char **argv) {
  BuildRequest request;
  bool haveOutput = false;
  request.inputs = ParseOptions(
      argc, argv,
      {{"output", 'o', true}, {"values", 0, true}, {"unsorted", 0, false}},
      [&](std::string_view name, const char *value) {
        if (name == "output") {
          request.output = value;
          haveOutput = true;
        } else if (name == "values") {
          request.values = value;
        } else {
          request.sorted = false;
        }
      });
  if (!haveOutput || request.output.empty()) {
    throw UsageError("build needs -o OUT");
  }
  if (request.inputs.empty() && request.values.empty()) {
    throw UsageError("build needs an INPUT or --values FILE");
  }
  return request;
}

void AddLines(CStringTree &tree, const std::string &input, Progress &progress) {
  LineReader reader(input);
  while (reader.Next()) {
    tree.Add(reader.String());
    progress.Tick();
  }
}

// Sets the value of each string of a 'string<TAB>value' file, adding the
// string once when the tree does not hold it. The last tab splits, so a
// string may hold tabs.
void SetValues(CStringTree &tree, const std::string &path, Progress &progress) {
  LineReader reader(path);
  while (reader.Next()) {
    const std::string_view line = reader.String();
    const size_t tab = line.rfind('\t');
    if (tab == std::string_view::npos) {
      throw Failure(reader.Where() + ": no tab before a value");
    }
    const std::string_view text = line.substr(0, tab);
    const std::optional<uint64_t> value =
        ParseWhole(line.substr(tab + 1), UINT32_MAX);
    if (!value) {
      throw Failure(reader.Where() + ": the value '" +
                    std::string(line.substr(tab + 1)) +
                    "' is not a whole number below 2^32");
    }
    const auto value32 = static_cast<uint32_t>(*value);
    if (!tree.SetValue(text, value32)) {
      tree.Add(text);
      tree.SetValue(text, value32);
    }
    progress.Tick();
  }
}

} // namespace

int Build(int argc, char **argv) {
  const BuildRequest request = ParseBuild(argc, argv);
  CStringTree tree(request.sorted);
  Progress progress;
  for (const std::string &input : request.inputs) {
    AddLines(tree, input, progress);
  }
  if (!request.values.empty()) {
    SetValues(tree, request.values, progress);
  }
  progress.Finish();
  tree.Save(request.output.c_str());
  return 0;
}

} // namespace tool
