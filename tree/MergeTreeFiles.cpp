// MergeTreeFiles: every input mapped and checked, then the union's file
// written by WriteTreeFile over the inputs' merged view (file/MergedView.h),
// so memory holds a handle a level of the walk, not a tree.
#include "tree/StringTreeSnapshot.h"

#include "tree/file/FileIo.h"
#include "tree/file/FileWriter.h"
#include "tree/file/MergedView.h"
#include "tree/search/Traversal.h"

#include <algorithm>
#include <stdexcept>

namespace {

using stringtree::detail::MergedView;

constexpr char kWho[] = "MergeTreeFiles";

// The strings of the union: its terminals, leaves and end markers.
size_t CountStrings(const MergedView &view) {
  size_t strings = 0;
  ForEachBelow(view, view.Root(), [&](const MergedView::Node &node, size_t) {
    strings += MergedView::HasChildren(node) ? 0 : 1;
  });
  return strings;
}

} // namespace

void stringtree::MergeTreeFiles(const std::vector<std::string> &inputs,
                                const char *output) {
  if (inputs.empty()) {
    throw std::invalid_argument("MergeTreeFiles: no input file");
  }
  if (output == nullptr) {
    throw std::invalid_argument("MergeTreeFiles: no output path");
  }
  std::vector<CStringTreeSnapshot> snapshots;
  snapshots.reserve(inputs.size());
  for (const std::string &path : inputs) {
    try {
      snapshots.push_back(CStringTreeSnapshot::Open(path.c_str()));
      snapshots.back().Verify(); // a damaged input is refused first
    } catch (const FormatError &fault) {
      throw FormatError(path, fault);
    }
    if (!snapshots.back().Sorted()) {
      throw std::invalid_argument(
          path + ": saved with sorting off; only sorted tree files merge");
    }
  }
  std::vector<detail::MergeInput> mapped;
  size_t fewest = 0, most = 0; // the union's strings lie between
  for (const CStringTreeSnapshot &snapshot : snapshots) {
    mapped.push_back({snapshot.bytes, &snapshot.layout});
    fewest = std::max(fewest, snapshot.Size());
    most += snapshot.Size();
  }
  const MergedView view(mapped.data(), mapped.size());
  // The writer's tables are sized by the union's count: it is counted when
  // the bounds could give another size.
  const size_t strings =
      detail::SameFileFor(fewest, most) ? most : CountStrings(view);
  detail::SaveToPath(output, kWho, [&](detail::FileSpace &space) {
    WriteTreeFile(view, strings, space);
  });
}
