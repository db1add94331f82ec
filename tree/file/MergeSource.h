// The inputs of a merge of tree files, each mapped and checked, and the
// union's file written from their merged view (MergedView.h): the one path
// of MergeTreeFiles and of SpilledRuns' merge.
#ifndef STRINGTREE_TREE_FILE_MERGESOURCE_H
#define STRINGTREE_TREE_FILE_MERGESOURCE_H

#include "tree/file/FileMapping.h"
#include "tree/file/FileSpace.h"
#include "tree/file/MergedView.h"
#include "tree/file/SnapshotNode.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace stringtree::detail {

struct MergeSource {
  FileMapping mapping;
  SnapshotLayout layout;
};

// Maps the tree file open as descriptor and checks all of it (VerifyFile).
// Throws FormatError whose what() begins with name for a file that is not a
// sound tree file, and std::invalid_argument naming it for one saved with
// sorting off: an unsorted file's lists keep the order its strings came in,
// which no merge can take from its bytes.
MergeSource OpenMergeSource(int descriptor, uint64_t size,
                            const std::string &name);

// Hands write, which writes the union's tree file into a space, to save:
// a save to a path or to a stream. The file is the one CStringTree::Save
// writes of a tree that holds every string of the sources, its values by
// rule, its records put by `threads` threads. Returns the number of
// strings written.
uint64_t WriteMerged(
    const std::vector<MergeSource> &sources, MergedValue rule, unsigned threads,
    const std::function<void(const std::function<void(FileSpace &)> &write)>
        &save);

} // namespace stringtree::detail

#endif
