// The records of a version 3 node section (PackedRecord.h) read one after
// another, as they lie: in pre-order, so a branch's labelled children follow
// it, each with its subtree, and no offset is needed. What a build of the
// whole trie reads (TreeBuild.h), and a listing of a subtree
// (PackedListing.h). Each record is read once, through PackedReader; Fault
// says what a record that does not fit does (RecordFault.h): a listing of a
// mapped file throws, Load's build trusts the file Verify passed.
#ifndef STRINGTREE_TREE_FILE_RECORDSTREAM_H
#define STRINGTREE_TREE_FILE_RECORDSTREAM_H

#include "tree/file/PackedRecord.h"
#include "tree/file/SnapshotNode.h"

#include <cstdint>
#include <cstring>

namespace stringtree::detail::file {

template <typename Fault> class PackedRecordStream {
public:
  // A leaf's record: its tail (the label after its first byte, with 8 bytes
  // readable from it, valid until the next record is read), count and
  // value.
  struct Leaf {
    const char *tail;
    uint32_t tailLength;
    int32_t count;
    uint32_t value;
  };
  // A branch's record, every field set: its tail, as a leaf's; its labelled
  // children's first bytes; its end marker's place, count and value; its
  // bounds (what the flags imply when the file holds none); and whether
  // its labelled children are a run of leaves, whose records follow it.
  struct Branch {
    const char *tail;
    const char *first;
    uint32_t tailLength;
    uint32_t listLength;  // labelled children
    uint32_t markerPlace; // the end marker's list place, when hasMarker
    int32_t count;
    uint32_t value;
    int32_t countBound;
    uint32_t valueBound;
    bool hasMarker;
    bool run;
  };

  // The records of file's node section; the first is the root's.
  PackedRecordStream(const unsigned char *file,
                     const SnapshotLayout &fileLayout)
      : reader(file, fileLayout), at(file + fileLayout.nodesAt),
        end(file + fileLayout.nodesEnd), poolEnd(file + fileLayout.poolEnd) {}
  // The records from the one that starts at offset `from` of the file on:
  // a subtree's, the first its top's, then the rest of the section.
  PackedRecordStream(const unsigned char *file,
                     const SnapshotLayout &fileLayout, uint64_t from)
      : PackedRecordStream(file, fileLayout) {
    reader.Holds(from >= fileLayout.nodesAt && from < fileLayout.nodesEnd,
                 file + from, fault::kOverrun);
    at = file + from;
  }

  // Whether the next record is a leaf's (else a branch's, or none: the
  // padding after the section is zero).
  bool AtLeaf() const { return (*at & kLeafBit) != 0; }

  // Each reads the next record, which must be of its kind: a leaf where
  // the list is a run of leaves, a branch for the root (a build reads a
  // branch elsewhere only when AtLeaf says so).
  [[gnu::always_inline]] void ReadLeaf(Leaf &leaf) {
    reader.Holds(at < end, at, fault::kOverrun);
    reader.Holds(AtLeaf(), at, fault::kBranchInRun);
    PackedFields f;
    reader.LeafFields(at, end, f);
    const unsigned char *p = f.numbers;
    reader.Payload(p, leaf.count, leaf.value);
    leaf.tail = Tail(f);
    leaf.tailLength = f.tailLength;
    Close(f, p);
  }
  [[gnu::always_inline]] void ReadBranch(Branch &branch) {
    reader.Holds(at >= end || !AtLeaf(), at, fault::kLeafForBranch);
    PackedFields f;
    reader.Fields(at, end, f);
    const unsigned char *p = f.numbers;
    reader.Bounds(p, f, branch.countBound, branch.valueBound);
    branch.count = 1;
    branch.value = 0;
    if (f.marker) {
      reader.Payload(p, branch.count, branch.value);
    }
    branch.tail = Tail(f);
    branch.tailLength = f.tailLength;
    branch.first = reinterpret_cast<const char *>(f.list);
    branch.listLength = f.listLength;
    branch.markerPlace = f.markerPlace;
    branch.hasMarker = f.marker;
    branch.run = f.Run();
    Close(f, p);
  }

  // Throws FormatError unless every record has been read.
  void Finish() const {
    Require(at == end, reader.Offset(at),
            "records after the last one of the trie");
  }

private:
  // The record of f ends at p, by the section's end.
  [[gnu::always_inline]] void Close(const PackedFields &f,
                                    const unsigned char *p) {
    reader.Ends(f, p, end);
    at = p;
  }
  // f's tail, with 8 bytes readable from it: a short pooled one near the
  // pool's end is copied first, and stays there until the next record is
  // read. A tail in the record has the padding after the section.
  const char *Tail(const PackedFields &f) {
    if (f.pooled && f.tailLength < sizeof shortTail &&
        poolEnd - f.tail < static_cast<std::ptrdiff_t>(sizeof shortTail)) {
      std::memcpy(shortTail, f.tail, f.tailLength);
      return shortTail;
    }
    return reinterpret_cast<const char *>(f.tail);
  }

  PackedReader<Fault> reader;
  const unsigned char *at; // the next record
  const unsigned char *end;
  const unsigned char *poolEnd;
  char shortTail[8] = {};
};

} // namespace stringtree::detail::file

#endif
