// The records of a version 3 node section (PackedRecord.h) read one after
// another, as they lie: in pre-order, so a branch's labelled children follow
// it, each with its subtree, and no offset is needed. What a build of the
// whole trie reads (TreeBuild.h), once the file was checked.
//
// A record is decoded once, its fields read before they are checked, as
// the lean descent reads them (SnapshotDescent.h): a record starts inside
// the node section, so the 16 zero bytes after the section hold its head
// and the numbers before its tail. One test then holds the fields, tail,
// first bytes and offsets to the section, and one more the record's
// numbers: a number begun inside the section ends at the first zero byte
// of the padding at the latest, so four of them stay in the padding too.
// A pooled tail is held to the label pool. Bytes that do not fit throw
// FormatError: the reads never leave the node section and its padding.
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
      : base(file), at(file + fileLayout.nodesAt),
        end(file + fileLayout.nodesEnd), pool(file + fileLayout.poolAt),
        poolSize(fileLayout.poolEnd - fileLayout.poolAt),
        counts(fileLayout.counts), values(fileLayout.values),
        placeBytes(fileLayout.sorted ? 0 : 1) {}
  // The records from the one that starts at offset `from` of the file on:
  // a subtree's, the first its top's, then the rest of the section.
  PackedRecordStream(const unsigned char *file,
                     const SnapshotLayout &fileLayout, uint64_t from)
      : PackedRecordStream(file, fileLayout) {
    if (from < fileLayout.nodesAt || from >= fileLayout.nodesEnd) {
      Overrun(file + from);
    }
    at = file + from;
  }

  // Whether the next record is a leaf's (else a branch's, or none: the
  // padding after the section is zero).
  bool AtLeaf() const { return (*at & kLeafBit) != 0; }

  // Each reads the next record, which must be of its kind: a leaf where
  // the list is a run of leaves, a branch for the root (a build reads a
  // branch elsewhere only when AtLeaf says so). Throws FormatError when
  // there is none, it is of the other kind, or it does not fit before the
  // section's end.
  [[gnu::always_inline]] void ReadLeaf(Leaf &leaf) {
    if (at >= end || !AtLeaf()) {
      Unexpected("a branch in a list of leaves");
    }
    const unsigned head = *at;
    const unsigned char *p = at + 1;
    uint64_t tailLength = head & kPackedLeafLongTail;
    if (tailLength == kPackedLeafLongTail) {
      tailLength = Number(p);
    }
    leaf.tailLength = static_cast<uint32_t>(tailLength);
    leaf.tail = Tail(p, tailLength, (head & kPooledLeafBit) != 0, 0);
    leaf.count = counts ? Count(p, 1) : 1;
    leaf.value = values ? static_cast<uint32_t>(Number(p)) : 0;
    Close(p);
  }
  [[gnu::always_inline]] void ReadBranch(Branch &branch) {
    if (at >= end || AtLeaf()) {
      Unexpected("the root is not a branch");
    }
    const BranchHead fields = kBranchHeads.of[*at];
    const unsigned char *p = at + 1;
    uint32_t n = fields.n;
    unsigned width = fields.width;
    if (n == 0) {
      n = *p++;
      width = n > 1 ? width : 0; // Verify refuses W in a shorter list
    }
    branch.listLength = n;
    branch.run = n > 1 && width == 0;
    branch.hasMarker = fields.marker != 0;
    branch.markerPlace = 0;
    if (branch.hasMarker && placeBytes != 0) {
      branch.markerPlace = *p++;
      if (branch.markerPlace > n) {
        throw FormatError(Offset(at), "end marker placed past the list's end");
      }
    }
    const uint64_t tailLength =
        fields.form < kRecordTail ? fields.form : Number(p);
    const uint64_t listBytes = n + (n > 1 ? uint64_t{n - 1} * width : 0);
    branch.tailLength = static_cast<uint32_t>(tailLength);
    branch.tail = Tail(p, tailLength, fields.form == kPoolTail, listBytes);
    branch.first = reinterpret_cast<const char *>(p - listBytes);
    // A branch below the root has children, so its largest count is 1 at
    // least.
    branch.countBound = counts ? Count(p, 0) : 1;
    branch.valueBound = values ? static_cast<uint32_t>(Number(p)) : 0;
    branch.count = 1;
    branch.value = 0;
    if (branch.hasMarker) {
      branch.count = counts ? Count(p, 1) : 1;
      branch.value = values ? static_cast<uint32_t>(Number(p)) : 0;
    }
    Close(p);
  }

  // Throws FormatError unless every record has been read.
  void Finish() const {
    if (at != end) {
      throw FormatError(Offset(at), "records after the last one of the trie");
    }
  }

private:
  // The tail of length bytes, read at p: a pooled tail's reference, or the
  // tail in the record, then more bytes of the record (first bytes and
  // offsets); p is moved past them, once they are held to the section.
  [[gnu::always_inline]] const char *
  Tail(const unsigned char *&p, uint64_t length, bool pooled, uint64_t more) {
    const char *tail;
    if (pooled) {
      tail = PooledTail(Number(p), length);
    } else {
      tail = reinterpret_cast<const char *>(p);
      more += length;
    }
    // p is at most 13 bytes past at, which is before end.
    if (static_cast<uint64_t>(p - at) + more >
        static_cast<uint64_t>(end - at)) {
      Overrun(at);
    }
    p += more;
    return tail;
  }
  // The record ends at p: the numbers read past the checked part stay in
  // the padding, and must end by the section's end.
  [[gnu::always_inline]] void Close(const unsigned char *p) {
    if (p > end) {
      Overrun(at);
    }
    at = p;
  }
  // No record is left, or the next one is not of the kind wanted.
  [[noreturn]] void Unexpected(const char *what) const {
    if (at >= end) {
      Overrun(at);
    }
    throw FormatError(Offset(at), what);
  }
  uint64_t Offset(const unsigned char *p) const {
    return static_cast<uint64_t>(p - base);
  }
  [[noreturn]] void Overrun(const unsigned char *record) const {
    file::Overrun(Offset(record), "record");
  }
  // A number of more than one byte at p: at most 5 bytes of 7 bits, and
  // within 32 bits.
  [[gnu::noinline]] uint64_t LongNumber(const unsigned char *&p) const {
    const LongVarint n = ReadLongVarint(p);
    if (n.length == 0 || n.value > UINT32_MAX) {
      throw FormatError(Offset(p), "overlong number in a record");
    }
    p += n.length;
    return n.value;
  }
  // The number at p, and p moved past it.
  [[gnu::always_inline]] uint64_t Number(const unsigned char *&p) const {
    const unsigned b = *p;
    if (b < 0x80) {
      ++p;
      return b;
    }
    return LongNumber(p);
  }
  // A count (at least 1) or a count bound (at least 0), up to INT32_MAX.
  [[gnu::always_inline]] int32_t Count(const unsigned char *&p,
                                       uint64_t least) const {
    const uint64_t n = Number(p);
    if (n < least || n > INT32_MAX) {
      throw FormatError(Offset(p), "count out of range");
    }
    return static_cast<int32_t>(n);
  }
  // The pooled tail at ref, which must lie in the pool. A short one near
  // the pool's end is copied first, so that 8 bytes can be read from it;
  // it stays there until the next record is read.
  const char *PooledTail(uint64_t ref, uint64_t length) {
    if (ref > poolSize || length > poolSize - ref) {
      throw FormatError(Offset(at), "label outside the label pool");
    }
    const unsigned char *tail = pool + ref;
    if (length < sizeof shortTail && poolSize - ref < sizeof shortTail) {
      std::memcpy(shortTail, tail, length);
      return shortTail;
    }
    return reinterpret_cast<const char *>(tail);
  }

  const unsigned char *base;
  const unsigned char *at; // the next record
  const unsigned char *end;
  const unsigned char *pool;
  uint64_t poolSize;
  bool counts, values;
  unsigned placeBytes; // an end marker's place byte: in unsorted lists
  char shortTail[8] = {};
};

} // namespace stringtree::detail::file

#endif
