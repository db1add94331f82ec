// MergeTreeFiles: every input mapped and checked, then the union's file
// written over the inputs' merged view (file/MergeSource.h), so memory
// holds a handle a level of the walk, not a tree.
#include "tree/StringTreeSnapshot.h"

#include "tree/file/FileIo.h"
#include "tree/file/MergeSource.h"

#include <stdexcept>

namespace {

using namespace stringtree::detail;

constexpr char kWho[] = "MergeTreeFiles";

std::vector<MergeSource> OpenInputs(const std::vector<std::string> &inputs) {
  if (inputs.empty()) {
    throw std::invalid_argument("MergeTreeFiles: no input file");
  }
  std::vector<MergeSource> sources;
  sources.reserve(inputs.size());
  for (const std::string &path : inputs) {
    const OpenedFile file = OpenRegularFile(path.c_str(), kWho);
    sources.push_back(OpenMergeSource(file.fd.Get(), file.size, path));
  }
  return sources;
}

} // namespace

void stringtree::MergeTreeFiles(const std::vector<std::string> &inputs,
                                const char *output,
                                const SaveOptions &options) {
  if (output == nullptr) {
    throw std::invalid_argument("MergeTreeFiles: no output path");
  }
  WriteMerged(
      OpenInputs(inputs), MergedValue::kLastInput, options.threads,
      [output](const FileProducer &write) { SaveToPath(output, kWho, write); });
}

void stringtree::MergeTreeFiles(const std::vector<std::string> &inputs,
                                std::ostream &output,
                                const SaveOptions &options) {
  WriteMerged(OpenInputs(inputs), MergedValue::kLastInput, options.threads,
              [&output](const FileProducer &write) {
                SaveToStream(output, kWho, write);
              });
}
