// The records of a version 3 node section (PackedRecord.h) read one after
// another, as they lie: in pre-order, so a branch's labelled children follow
// it, each with its subtree, and no offset is needed. What a build of the
// whole trie reads (TreeBuild.h), after the file was checked: each record
// is read with the bounded reader, so bytes that do not fit throw
// FormatError rather than lead a read out of the node section.
#ifndef STRINGTREE_TREE_FILE_RECORDSTREAM_H
#define STRINGTREE_TREE_FILE_RECORDSTREAM_H

#include "tree/FormatError.h"
#include "tree/file/PackedRecord.h"
#include "tree/file/RecordReader.h"
#include "tree/file/SnapshotNode.h"

#include <cstdint>
#include <cstring>

namespace stringtree::detail::file {

class PackedRecordStream {
public:
  // One record. A leaf's count and value; a branch's labelled children's
  // first bytes, its end marker's place, count and value, and its bounds.
  struct Record {
    // The label after its first byte, with 8 bytes readable from it; valid
    // until the next record is read.
    const char *tail;
    const char *first;   // a branch's first bytes, one a labelled child
    uint32_t tailLength; // bytes of the tail
    uint32_t listLength; // labelled children
    uint32_t markerPlace; // the end marker's list place, when hasMarker
    int32_t count;        // of the leaf or the end marker
    uint32_t value;
    int32_t countBound; // of a branch
    uint32_t valueBound;
    bool leaf;
    bool hasMarker;
  };

  // The records of file's node section; the first is the root, which must
  // be a branch.
  PackedRecordStream(const unsigned char *file, const SnapshotLayout &fileLayout)
      : base(file), layout(fileLayout), at(fileLayout.nodesAt),
        end(fileLayout.nodesEnd) {
    if (at >= end || (base[at] & kLeafBit) != 0) {
      throw FormatError(at, "the root is not a branch");
    }
  }

  // Reads the next record; throws FormatError when there is none or it
  // does not fit before the section's end.
  void Next(Record &record) {
    RecordReader in(base, at, end);
    const unsigned head = in.Byte("head");
    bool pooled;
    unsigned width = 0;
    record.leaf = (head & kLeafBit) != 0;
    if (record.leaf) {
      pooled = (head & kPooledLeafBit) != 0;
      record.tailLength = head & kPackedLeafLongTail;
      if (record.tailLength == kPackedLeafLongTail) {
        record.tailLength = in.Varint("label length");
      }
      record.listLength = 0;
      record.hasMarker = false;
    } else {
      const BranchHead fields = kBranchHeads.of[head];
      const unsigned n = fields.n != 0 ? fields.n : in.Byte("list length");
      record.listLength = n;
      record.hasMarker = fields.marker != 0;
      record.markerPlace = 0;
      if (record.hasMarker && !layout.sorted) {
        record.markerPlace = in.Byte("end marker place");
        if (record.markerPlace > n) {
          throw FormatError(at, "end marker placed past the list's end");
        }
      }
      width = n > 1 ? WidthOfCode(head >> kWidthCodeShift) : 0;
      pooled = fields.form == kPoolTail;
      record.tailLength = fields.form == kNoTail        ? 0
                          : fields.form == kOneByteTail ? 1
                                                        : in.Varint("label length");
    }
    if (pooled) {
      const uint64_t ref = in.Varint("label reference");
      record.tail = PooledTail(ref, record.tailLength);
    } else {
      // In the node section: the 16 zero bytes after it are in the file.
      record.tail = reinterpret_cast<const char *>(base + in.At());
      in.Skip(record.tailLength, "label");
    }
    if (!record.leaf) {
      const uint32_t n = record.listLength;
      record.first = reinterpret_cast<const char *>(base + in.At());
      in.Skip(n + (n > 1 ? uint64_t{n - 1} * width : 0),
              "first bytes or offsets");
      record.countBound = n != 0 || record.hasMarker ? 1 : 0;
      if (layout.counts) {
        const uint32_t bound = in.Varint("count bound");
        if (bound > INT32_MAX) {
          throw FormatError(in.At(), "count bound out of range");
        }
        record.countBound = static_cast<int32_t>(bound);
      }
      record.valueBound = layout.values ? in.Varint("value bound") : 0;
    }
    if (record.leaf || record.hasMarker) {
      ReadPayload(in, layout, record.count, record.value);
    }
    at = in.At();
  }

  // Throws FormatError unless every record has been read.
  void Finish() const {
    if (at != end) {
      throw FormatError(at, "records after the last one of the trie");
    }
  }

private:
  // The pooled tail at ref, which must lie in the pool. A short one at the
  // pool's end is copied first, so that 8 bytes can be read from it.
  // It stays there until the next record is read.
  const char *PooledTail(uint64_t ref, uint32_t length) {
    const uint64_t tailAt = PooledTailAt(ref, length, layout, at);
    if (length < sizeof shortTail &&
        layout.poolEnd - tailAt < sizeof shortTail) {
      std::memcpy(shortTail, base + tailAt, length);
      return shortTail;
    }
    return reinterpret_cast<const char *>(base + tailAt);
  }

  const unsigned char *base;
  const SnapshotLayout &layout;
  uint64_t at, end;
  char shortTail[8] = {}; // a copy of a short tail at the pool's end
};

} // namespace stringtree::detail::file

#endif
