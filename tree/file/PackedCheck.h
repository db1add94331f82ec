// The quick check of a version 3 file's records: one forward pass over the
// node section that only decides whether the records are sound.
#ifndef STRINGTREE_TREE_FILE_PACKEDCHECK_H
#define STRINGTREE_TREE_FILE_PACKEDCHECK_H

#include "tree/file/SnapshotNode.h"

namespace stringtree::detail {

// Whether the records of a version 3 file (layout.packed) keep every rule
// the record walk of VerifyFile checks (FileCheck.h), the header's totals
// included: true exactly when that walk passes. It names no fault, so
// VerifyFile walks the records again to name the first one when this says
// false. layout is CheckHeader's, whose padding after the node section the
// pass reads into; false for a file of another version.
bool PackedRecordsSound(const unsigned char *base,
                        const SnapshotLayout &layout);

} // namespace stringtree::detail

#endif
