#include "tree/file/MergeSource.h"

#include "tree/FormatError.h"
#include "tree/file/FileCheck.h"
#include "tree/file/FileWriter.h"
#include "tree/search/Traversal.h"

#include <algorithm>
#include <stdexcept>

namespace stringtree::detail {

namespace {

// The strings of the union: its terminals, leaves and end markers.
size_t CountStrings(const MergedView &view) {
  size_t strings = 0;
  ForEachBelow(view, view.Root(), [&](const MergedView::Node &node, size_t) {
    strings += MergedView::HasChildren(node) ? 0 : 1;
  });
  return strings;
}

} // namespace

MergeSource OpenMergeSource(int descriptor, uint64_t size,
                            const std::string &name) {
  try {
    FileMapping mapping(descriptor, size, name);
    const SnapshotLayout layout = CheckHeader(mapping.Bytes(), mapping.Size());
    VerifyFile(mapping.Bytes(), layout); // a damaged input is refused first
    if (!layout.sorted) {
      throw std::invalid_argument(
          name + ": saved with sorting off; only sorted tree files merge");
    }
    // Verify read every page; the merge maps again those it reads.
    ReleasePages(mapping.Bytes(), mapping.Size());
    return {std::move(mapping), layout};
  } catch (const FormatError &fault) {
    throw FormatError(name, fault);
  }
}

uint64_t WriteMerged(
    const std::vector<MergeSource> &sources, MergedValue rule, unsigned threads,
    const std::function<void(const std::function<void(FileSpace &)> &write)>
        &save) {
  std::vector<MergeInput> inputs;
  size_t fewest = 0, most = 0; // the union's strings lie between
  for (const MergeSource &source : sources) {
    inputs.push_back(
        {source.mapping.Bytes(), source.mapping.Size(), &source.layout});
    const auto strings = static_cast<size_t>(source.layout.strings);
    fewest = std::max(fewest, strings);
    most += strings;
  }
  const MergedView view(inputs.data(), inputs.size(), rule);
  // The writer's tables are sized by the union's count: it is counted when
  // the bounds could give another size.
  const size_t strings = SameFileFor(fewest, most) ? most : CountStrings(view);
  uint64_t written = 0;
  save([&](FileSpace &space) {
    written =
        WriteTreeFile(view, strings, space, FileVersion::kVersion3, threads);
  });
  return written;
}

} // namespace stringtree::detail
