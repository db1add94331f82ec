// The node records of version 3 (docs/FORMAT.md): the list length and the
// offsets' width in the head, and a tail either in the record or in the
// label pool section, referred to by its offset there.
//
//   leaf     head     1 | P | tail length (6 bits; 63: a varint follows)
//            [varint] tail length
//            [varint] P: the tail's offset in the label pool
//            [tail]   P clear: the label without its first byte
//            payload  varint count, varint value (when the flags say)
//
//   branch   head     0 | E | W (2 bits) | tail form (2 bits) | n (2 bits;
//                     0: a byte follows)
//            [byte]   n, the labelled children, when the head says 0
//            [byte]   E, lists unsorted: the end marker's place, 0..n
//            [varint] tail forms 2 and 3: the tail length
//            [varint] tail form 3: the tail's offset in the label pool
//            [tail]   tail forms 1 (one byte) and 2
//            first    n bytes: each labelled child's first label byte
//            offsets  W 1..3: n - 1 little-endian numbers of 1, 2 or 4
//                     bytes, where labelled children 1..n-1 start, from the
//                     end of this record
//            bounds   varint largest count, varint largest value at or
//                     below the branch (when the flags say)
//            payload  E: the end marker's count and value
//
// W 0: no offsets; with two or more labelled children every one is a leaf,
// each starting where the one before it ends (a run). With fewer, W is 0. Tail
// forms: 0 no tail, 1 a tail of one byte, 2 a tail in the record whose length
// follows, 3 a tail in the pool.
#ifndef STRINGTREE_TREE_FILE_PACKEDRECORD_H
#define STRINGTREE_TREE_FILE_PACKEDRECORD_H

#include "tree/FormatError.h"
#include "tree/file/RecordReader.h"
#include "tree/file/SnapshotNode.h"

#include <cstdint>

namespace stringtree::detail::file {

// The head bits of version 3 (bit 7, kLeafBit, tells a leaf as before).
constexpr unsigned kPooledLeafBit = 0x40;      // P
constexpr unsigned kPackedLeafLongTail = 0x3F; // a leaf's tail length field
constexpr unsigned kPackedMarkerBit = 0x40;    // E
constexpr unsigned kWidthCodeShift = 4;        // W
constexpr unsigned kTailFormShift = 2;
constexpr unsigned kPackedListField = 3; // n below 4; 0: a byte follows

enum TailForm : unsigned {
  kNoTail = 0,
  kOneByteTail = 1,
  kRecordTail = 2,
  kPoolTail = 3,
};

// The offsets' width a head's W gives: none, 1, 2 or 4 bytes.
constexpr unsigned WidthOfCode(unsigned code) {
  return (code & 3u) < 3 ? code & 3u : 4;
}
// The W of the fewest bytes that hold offsets up to widest.
inline unsigned WidthCodeFor(uint64_t widest) {
  return widest <= 0xFF ? 1 : widest <= 0xFFFF ? 2 : 3;
}

// A branch head's fields, looked up by the head: what a descent reads of
// every branch, in one load.
struct BranchHead {
  uint8_t n;      // labelled children; 0: a byte follows
  uint8_t width;  // of an offset; 0: none (with n 1, never any)
  uint8_t form;   // TailForm
  uint8_t marker; // E
};
struct BranchHeads {
  BranchHead of[128];
  constexpr BranchHeads() : of() {
    for (unsigned head = 0; head < 128; ++head) {
      const unsigned n = head & kPackedListField;
      of[head].n = static_cast<uint8_t>(n);
      of[head].width = static_cast<uint8_t>(
          n == 1 ? 0 : WidthOfCode(head >> kWidthCodeShift));
      of[head].form = static_cast<uint8_t>(head >> kTailFormShift & 3u);
      of[head].marker = (head & kPackedMarkerBit) != 0 ? 1 : 0;
    }
  }
};
inline constexpr BranchHeads kBranchHeads{};

// A number of more than one byte at p, read with no bound (a record's
// numbers end in the padding at the latest): its value and length, the
// length 0 when it runs past 5 bytes of 7 bits.
struct LongVarint {
  uint64_t value;
  unsigned length;
};
inline LongVarint ReadLongVarint(const unsigned char *p) {
  uint64_t v = 0;
  for (unsigned i = 0; i < 5; ++i) {
    v |= static_cast<uint64_t>(p[i] & 0x7F) << (7 * i);
    if (p[i] < 0x80) {
      return {v, i + 1};
    }
  }
  return {v, 0};
}

// Where a pooled tail of length bytes at pool offset ref lies in the file;
// throws unless the pool holds it whole.
inline uint64_t PooledTailAt(uint64_t ref, uint64_t length,
                             const SnapshotLayout &layout, uint64_t at) {
  const uint64_t pool = layout.poolEnd - layout.poolAt;
  if (ref > pool || length > pool - ref) {
    throw FormatError(at, "label outside the label pool");
  }
  return layout.poolAt + ref;
}

// A version 3 record, as ReadNode (FileFormat.h) reads one of version 2.
inline SnapshotNode ReadPackedNode(const unsigned char *base, uint64_t at,
                                   uint64_t end, uint32_t index, char first,
                                   const SnapshotLayout &layout) {
  RecordReader in(base, at, end);
  SnapshotNode node = NodeInRange(at, end, index, first);
  const unsigned head = in.Byte("head");
  node.terminal = (head & kLeafBit) != 0;
  if (node.terminal) {
    node.pooledTail = (head & kPooledLeafBit) != 0;
    node.tailLength = head & kPackedLeafLongTail;
    if (node.tailLength == kPackedLeafLongTail) {
      node.tailLength = in.Varint("label length");
    }
  } else {
    const unsigned width = WidthOfCode(head >> kWidthCodeShift & 3u);
    node.hasMarker = (head & kPackedMarkerBit) != 0;
    unsigned n = head & kPackedListField;
    if (n == 0) {
      n = in.Byte("list length");
    }
    node.listLength = static_cast<uint16_t>(n);
    if (width != 0 && n < 2) {
      throw FormatError(at, "offsets in a list of fewer than two children");
    }
    node.leafRun = width == 0 && n > 1;
    node.width = static_cast<uint8_t>(width != 0 ? width : 1);
    if (node.hasMarker && !layout.sorted) {
      node.markerIndex = static_cast<uint16_t>(in.Byte("end marker place"));
      if (node.markerIndex > n) {
        throw FormatError(at, "end marker placed past the list's end");
      }
    }
    const unsigned form = head >> kTailFormShift & 3u;
    node.pooledTail = form == kPoolTail;
    node.tailLength = form == kNoTail        ? 0
                      : form == kOneByteTail ? 1
                                             : in.Varint("label length");
  }
  if (node.pooledTail) {
    const uint64_t ref = in.Varint("label reference");
    node.tailAt = PooledTailAt(ref, node.tailLength, layout, at);
  }
  node.fieldsLength = static_cast<uint8_t>(in.At() - at);
  if (!node.pooledTail) {
    node.tailAt = in.At();
  }
  ReadRecordRest(in, node, layout);
  return node;
}

} // namespace stringtree::detail::file

#endif
