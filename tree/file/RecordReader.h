// Bounded reading of a record's fields, for every version of the node
// records (FileFormat.h, PackedRecord.h): each read stays before the end it
// is given and throws FormatError naming the offset instead.
#ifndef STRINGTREE_TREE_FILE_RECORDREADER_H
#define STRINGTREE_TREE_FILE_RECORDREADER_H

#include "tree/FormatError.h"
#include "tree/file/SnapshotNode.h"

#include <cstdint>
#include <string>

namespace stringtree::detail::file {

// A record's first byte tells a leaf (bit 7 set) from a branch, in every
// version.
constexpr unsigned kLeafBit = 0x80;

[[noreturn]] inline void Overrun(uint64_t at, const char *what) {
  throw FormatError(at, std::string("record overruns its range: ") + what);
}

// The bytes of one record, read forward from at and never at or past end.
class RecordReader {
public:
  RecordReader(const unsigned char *file, uint64_t from, uint64_t limit)
      : base(file), at(from), end(limit) {}
  uint64_t At() const { return at; }
  unsigned Byte(const char *what) {
    if (at >= end) {
      Overrun(at, what);
    }
    return base[at++];
  }
  uint32_t Varint(const char *what) {
    const unsigned b = Byte(what);
    return b < 0x80 ? b : VarintRest(b, what);
  }
  void Skip(uint64_t n, const char *what) {
    if (n > end - at) {
      Overrun(at, what);
    }
    at += n;
  }

private:
  // A varint of more than one byte, after its first byte b.
  uint32_t VarintRest(unsigned b, const char *what) {
    uint64_t v = b & 0x7F;
    for (unsigned shift = 7; shift < 35; shift += 7) {
      const unsigned next = Byte(what);
      v |= static_cast<uint64_t>(next & 0x7F) << shift;
      if ((next & 0x80) == 0) {
        if (v > UINT32_MAX) {
          break;
        }
        return static_cast<uint32_t>(v);
      }
    }
    throw FormatError(at, std::string("overlong number: ") + what);
  }

  const unsigned char *base;
  uint64_t at, end;
};

// A terminal's count and value, read where the reader stands: 1 and 0 when the
// file holds none.
inline void ReadPayload(RecordReader &in, const SnapshotLayout &layout,
                        int32_t &count, uint32_t &value) {
  count = 1;
  value = 0;
  if (layout.counts) {
    const uint32_t n = in.Varint("count");
    if (n == 0 || n > INT32_MAX) {
      throw FormatError(in.At(), "count out of range");
    }
    count = static_cast<int32_t>(n);
  }
  if (layout.values) {
    value = in.Varint("value");
  }
}

// A branch's bounds: what version 2 stores, what the flags imply (every
// count 1, every value 0), or, in a version 1 file, none.
inline void ReadBounds(RecordReader &in, SnapshotNode &node,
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
    if (bound > INT32_MAX) {
      throw FormatError(in.At(), "count bound out of range");
    }
    node.countBound = static_cast<int32_t>(bound);
  }
  node.valueBound = layout.values ? in.Varint("value bound") : 0;
  node.boundsLength = static_cast<uint8_t>(in.At() - boundsAt);
}

// The rest of a record once its fields up to the inline tail are read into
// node: the inline tail, first bytes and offsets skipped, then a branch's
// bounds and a terminal's count and value. Ends node's reading.
inline void ReadRecordRest(RecordReader &in, SnapshotNode &node,
                           const SnapshotLayout &layout) {
  const uint64_t n = node.listLength;
  in.Skip((node.pooledTail ? 0 : node.tailLength) + n +
              (n > 1 && !node.leafRun ? (n - 1) * node.width : 0),
          "label, first bytes or offsets");
  if (!node.terminal) {
    ReadBounds(in, node, layout);
  }
  node.count = 1;
  if (node.terminal || node.hasMarker) {
    const uint64_t payloadAt = in.At();
    ReadPayload(in, layout, node.count, node.value);
    node.payloadLength = static_cast<uint8_t>(in.At() - payloadAt);
  }
}

} // namespace stringtree::detail::file

#endif
