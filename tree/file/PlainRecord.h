// The node records of versions 1 and 2, and their reader. A record, at the
// start of its subtree's byte range, is a leaf or a branch:
//
//   leaf     head     1 | tail length (7 bits; 127: a varint follows)
//            [varint] tail length
//            tail     the label without its first byte (its parent holds it)
//            payload  varint count, varint value (when the flags say)
//
//   branch   head     0 | offset width - 1 (2 bits) | E | R | tail length
//                     (3 bits; 7: a varint follows)
//            [varint] tail length
//            varint   n, the labelled children
//            [byte]   E, lists unsorted: the end marker's place, 0..n
//            tail
//            first    n bytes: each labelled child's first label byte
//            offsets  unless R: n - 1 little-endian numbers of the width,
//                     where labelled children 1..n-1 start, from the end of
//                     this record (child 0 starts there)
//            bounds   version 2: varint largest count, varint largest value
//                     at or below the branch (when the flags say)
//            payload  E: the end marker's count and value
//
// E: a string ends here (the node has an end marker, which has no record of
// its own; in sorted lists it is first). R: every labelled child is a leaf,
// so each starts where the one before it ends. A labelled child's subtree
// ends where the next one's starts; the last one's where its parent's ends.
//
// These files are read by the general node view only (SnapshotView.h), each
// field held to the record's range as it is read.
#ifndef STRINGTREE_TREE_FILE_PLAINRECORD_H
#define STRINGTREE_TREE_FILE_PLAINRECORD_H

#include "tree/file/FileConstants.h"
#include "tree/file/RecordFault.h"
#include "tree/file/RecordNumbers.h"
#include "tree/file/SnapshotNode.h"

#include <cstdint>
#include <string>

namespace stringtree::detail::file {

// The record head.
constexpr unsigned kLeafLongTail = 0x7F; // a leaf's tail length field
constexpr unsigned kWidthShift = 5;      // a branch's offset width - 1
constexpr unsigned kMarkerBit = 0x10;    // E
constexpr unsigned kRunBit = 0x08;       // R
constexpr unsigned kBranchLongTail = 7;  // a branch's tail length field

// The bytes of one record, read forward from at and never at or past end;
// what does not fit throws FormatError naming the field.
class RecordReader {
public:
  RecordReader(const unsigned char *file, uint64_t from, uint64_t limit)
      : base(file), at(from), end(limit) {}
  uint64_t At() const { return at; }
  unsigned Byte(const char *what) {
    if (at >= end) {
      Overrun(what);
    }
    return base[at++];
  }
  // A number begun before end stays in the padding (RecordNumbers.h).
  uint32_t Varint(const char *what) {
    const unsigned b = Byte(what);
    if (b < 0x80) {
      return b;
    }
    const LongVarint n = ReadLongVarint(base + at - 1);
    Require(n.length != 0, at - 1, fault::kOverlong);
    Skip(n.length - 1, what);
    return n.value;
  }
  void Skip(uint64_t n, const char *what) {
    if (n > end - at) {
      Overrun(what);
    }
    at += n;
  }

private:
  [[noreturn]] void Overrun(const char *what) const {
    throw FormatError(at, std::string(fault::kOverrun) + ": " + what);
  }

  const unsigned char *base;
  uint64_t at, end;
};

// A terminal's count and value, read where the reader stands: 1 and 0 when
// the file holds none.
inline void ReadPlainPayload(RecordReader &in, const SnapshotLayout &layout,
                             int32_t &count, uint32_t &value) {
  count = 1;
  value = 0;
  if (layout.counts) {
    const uint32_t n = in.Varint("count");
    Require(n != 0 && n <= INT32_MAX, in.At(), fault::kCountRange);
    count = static_cast<int32_t>(n);
  }
  if (layout.values) {
    value = in.Varint("value");
  }
}

// A branch's bounds: what version 2 stores, what the flags imply (every
// count 1, every value 0), or, in a version 1 file, none.
inline void ReadPlainBounds(RecordReader &in, SnapshotNode &node,
                            const SnapshotLayout &layout) {
  if (!layout.bounds) {
    node.countBound = INT32_MAX;
    node.valueBound = UINT32_MAX;
    return;
  }
  const uint64_t boundsAt = in.At();
  node.countBound = node.Children() != 0 ? 1 : 0;
  if (layout.counts) {
    const uint32_t bound = in.Varint("count bound");
    Require(bound <= INT32_MAX, in.At(), fault::kCountBoundRange);
    node.countBound = static_cast<int32_t>(bound);
  }
  node.valueBound = layout.values ? in.Varint("value bound") : 0;
  node.boundsLength = static_cast<uint8_t>(in.At() - boundsAt);
}

// The record of version 1 or 2 at the start of [at, end), into node.
inline void ReadPlainNode(const unsigned char *base, SnapshotNode &node,
                          const SnapshotLayout &layout) {
  RecordReader in(base, node.at, node.end);
  const unsigned head = in.Byte("head");
  node.terminal = (head & kLeafBit) != 0;
  if (node.terminal) {
    node.tailLength = head & kLeafLongTail;
    if (node.tailLength == kLeafLongTail) {
      node.tailLength = in.Varint("label length");
    }
  } else {
    node.width = static_cast<uint8_t>((head >> kWidthShift & 3u) + 1);
    node.hasMarker = (head & kMarkerBit) != 0;
    node.leafRun = (head & kRunBit) != 0;
    node.tailLength = head & kBranchLongTail;
    if (node.tailLength == kBranchLongTail) {
      node.tailLength = in.Varint("label length");
    }
    const uint32_t n = in.Varint("list length");
    Require(n <= 255, node.at, fault::kLongList);
    node.listLength = static_cast<uint16_t>(n);
    if (node.hasMarker && !layout.sorted) {
      node.markerIndex = static_cast<uint16_t>(in.Byte("end marker place"));
      Require(node.markerIndex <= n, node.at, fault::kMarkerPastList);
    }
  }
  node.fieldsLength = static_cast<uint8_t>(in.At() - node.at);
  node.tailAt = in.At();
  const uint64_t n = node.listLength;
  in.Skip(node.tailLength + n +
              (n > 1 && !node.leafRun ? (n - 1) * node.width : 0),
          "label, first bytes or offsets");
  if (!node.terminal) {
    ReadPlainBounds(in, node, layout);
  }
  node.count = 1;
  if (node.terminal || node.hasMarker) {
    const uint64_t payloadAt = in.At();
    ReadPlainPayload(in, layout, node.count, node.value);
    node.payloadLength = static_cast<uint8_t>(in.At() - payloadAt);
  }
}

} // namespace stringtree::detail::file

#endif
