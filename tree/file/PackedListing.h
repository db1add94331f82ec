// Every string below a branch of a version 3 file, in list order, read as
// the records lie (RecordStream.h): in pre-order, a subtree's records follow
// its top's, so a listing is one pass forward over them, with no offset
// read and no handle made a record. A stack holds, for each branch open,
// its first bytes, the next of its children and its end marker.
//
// On a damaged file the pass stays in the node section and its padding and
// moves forward at every record, so it ends: with a wrong answer, or a
// FormatError where a record does not fit.
#ifndef STRINGTREE_TREE_FILE_PACKEDLISTING_H
#define STRINGTREE_TREE_FILE_PACKEDLISTING_H

#include "tree/file/RecordStream.h"
#include "tree/support/SmallVector.h"

#include <cstdint>
#include <string>

namespace stringtree::detail::file {

// Calls emit(text, count, value) for each string of the subtree whose top
// is the branch record at offset `top`, where text holds the string spelled
// down to top on entry; emit returns false to stop, and then so does this.
template <typename Emit>
bool ListPackedSubtree(const unsigned char *base, const SnapshotLayout &layout,
                       uint64_t top, std::string &text, Emit &&emit) {
  struct Open {
    const char *first;    // its labelled children's first bytes
    uint32_t n, next;     // how many, and the next to read
    uint32_t markerPlace; // where its end marker comes, when it has one
    int32_t count;        // the end marker's
    uint32_t value;
    size_t length; // of the string spelled down to it
    bool marker;   // an end marker not yet listed
  };
  using Stream = PackedRecordStream<ThrowFault>;
  Stream in(base, layout, top);
  Stream::Branch branch;
  Stream::Leaf leaf;
  SmallVector<Open, 32> open;
  auto enter = [&] {
    open.push_back({branch.first, branch.listLength, 0, branch.markerPlace,
                    branch.count, branch.value, text.size(), branch.hasMarker});
  };
  in.ReadBranch(branch);
  enter();
  while (open.size() != 0) {
    Open &at = open[open.size() - 1];
    text.resize(at.length);
    if (at.marker && at.next == at.markerPlace) {
      at.marker = false;
      if (!emit(text, at.count, at.value)) {
        return false;
      }
      continue;
    }
    if (at.next == at.n) {
      open.pop_back();
      continue;
    }
    text.push_back(at.first[at.next++]);
    if (in.AtLeaf()) {
      in.ReadLeaf(leaf);
      text.append(leaf.tail, leaf.tailLength);
      if (!emit(text, leaf.count, leaf.value)) {
        return false;
      }
    } else {
      in.ReadBranch(branch);
      text.append(branch.tail, branch.tailLength);
      enter();
    }
  }
  return true;
}

} // namespace stringtree::detail::file

#endif
