// The node records of version 3 (docs/FORMAT.md), and their one reader. A
// record holds the list length and the offsets' width in its head, and a
// tail either in the record or in the label pool section, referred to by
// its offset there.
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
// each starting where the one before it ends (a run). With fewer, W is 0.
// Tail forms: 0 no tail, 1 a tail of one byte, 2 a tail in the record whose
// length follows, 3 a tail in the pool.
//
// PackedReader reads every version 3 record of the library: the views of a
// mapped file, the listing, the quick check, Verify's walk and Load's build.
// Fields are read before they are checked: a record starts inside the node
// section, so its head and the numbers before its tail lie in the section or
// in the 16 zero bytes of padding after it (RecordNumbers.h). One test then
// holds the fields, the tail in the record, the first bytes and the offsets
// to the record's range, and one more the numbers after them. A pooled tail
// is held to the label pool before it is read. What a fault does is the
// reader's Fault (RecordFault.h).
#ifndef STRINGTREE_TREE_FILE_PACKEDRECORD_H
#define STRINGTREE_TREE_FILE_PACKEDRECORD_H

#include "tree/file/FileConstants.h"
#include "tree/file/RecordFault.h"
#include "tree/file/RecordNumbers.h"
#include "tree/file/SnapshotNode.h"

#include <cstddef>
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

// A branch head's fields, looked up by the head in one load.
struct BranchHead {
  uint8_t n;      // labelled children; 0: a byte follows
  uint8_t width;  // of an offset; 0: none
  uint8_t form;   // TailForm
  uint8_t marker; // E
};
struct BranchHeads {
  BranchHead of[128];
  constexpr BranchHeads() : of() {
    for (unsigned head = 0; head < 128; ++head) {
      of[head].n = static_cast<uint8_t>(head & kPackedListField);
      of[head].width =
          static_cast<uint8_t>(WidthOfCode(head >> kWidthCodeShift));
      of[head].form = static_cast<uint8_t>(head >> kTailFormShift & 3u);
      of[head].marker = (head & kPackedMarkerBit) != 0 ? 1 : 0;
    }
  }
};
inline constexpr BranchHeads kBranchHeads{};

// What a record's fields say, up to its numbers; the reader sets every
// field.
struct PackedFields {
  const unsigned char *at;      // the head
  const unsigned char *tail;    // in the record or the pool
  const unsigned char *list;    // a branch's first bytes, then its offsets
  const unsigned char *numbers; // a branch's bounds, then its end marker's
                                // count and value; a leaf's count and value
  uint32_t tailLength;
  uint32_t listLength;  // labelled children
  uint32_t markerPlace; // unsorted lists: the end marker's list place
  uint32_t width;       // of an offset; 0: none
  bool leaf;
  bool marker; // a branch with an end marker
  bool pooled; // its tail is in the label pool

  // Its labelled children are a run of leaves, each where the one before
  // it ends.
  bool Run() const { return width == 0 && listLength > 1; }
  const unsigned char *Offsets() const { return list + listLength; }
};

template <typename Fault> class PackedReader {
public:
  PackedReader(const unsigned char *file, const SnapshotLayout &layout)
      : base(file), pool(file + layout.poolAt),
        poolSize(layout.poolEnd - layout.poolAt), counts(layout.counts),
        values(layout.values), sorted(layout.sorted),
        payloadNumbers((layout.counts ? 1u : 0u) + (layout.values ? 1u : 0u)) {}

  uint64_t Offset(const unsigned char *p) const {
    return static_cast<uint64_t>(p - base);
  }
  // Whether ok holds, or what Fault makes of the fault `what` at p; the
  // offset is worked out only for a fault.
  [[gnu::always_inline]] bool Holds(bool ok, const unsigned char *p,
                                    const char *what) const {
    if constexpr (!Fault::kChecks) {
      return true;
    } else {
      if (Fault::kAnswers || ok) {
        return ok;
      }
      Fault::Fault(Offset(p), what);
      return true;
    }
  }
  // A count and value each terminal's record holds: 0 to 2 numbers.
  unsigned PayloadNumbers() const { return payloadNumbers; }

  // The fields of the record at `at` into f: its fields, tail in the
  // record, first bytes and offsets end by limit (so it starts before it).
  // `at` is at most the node section's end. LeafFields and BranchFields
  // read a record known to be of their kind.
  [[gnu::always_inline]] bool Fields(const unsigned char *at,
                                     const unsigned char *limit,
                                     PackedFields &f) const {
    return (*at & kLeafBit) != 0 ? LeafFields(at, limit, f)
                                 : BranchFields(at, limit, f);
  }
  [[gnu::always_inline]] bool LeafFields(const unsigned char *at,
                                         const unsigned char *limit,
                                         PackedFields &f) const {
    const unsigned head = *at;
    const unsigned char *p = at + 1;
    uint32_t tailLength = head & kPackedLeafLongTail;
    if (tailLength == kPackedLeafLongTail && !Number(p, tailLength)) {
      return false;
    }
    f.at = at;
    f.leaf = true;
    f.marker = false;
    f.listLength = f.markerPlace = f.width = 0;
    f.tailLength = tailLength;
    f.pooled = (head & kPooledLeafBit) != 0;
    if (!Tail(at, limit, p, f, 0)) {
      return false;
    }
    f.list = f.numbers = p;
    return true;
  }
  [[gnu::always_inline]] bool BranchFields(const unsigned char *at,
                                           const unsigned char *limit,
                                           PackedFields &f) const {
    const BranchHead head = kBranchHeads.of[*at];
    const unsigned char *p = at + 1;
    const uint32_t n = head.n != 0 ? head.n : *p++;
    if (!Holds(head.width == 0 || n > 1, at, fault::kOffsetsInShortList)) {
      return false;
    }
    f.at = at;
    f.leaf = false;
    f.listLength = n;
    f.width = head.width;
    f.marker = head.marker != 0;
    f.markerPlace = 0;
    if (f.marker && !sorted) {
      f.markerPlace = *p++;
      if (!Holds(f.markerPlace <= n, at, fault::kMarkerPastList)) {
        return false;
      }
    }
    f.pooled = head.form == kPoolTail;
    f.tailLength = head.form;
    if (head.form >= kRecordTail && !Number(p, f.tailLength)) {
      return false;
    }
    // n - 1 offsets; none when W is 0, however many children.
    const uint64_t listBytes = n + uint64_t{n - 1} * head.width;
    if (!Tail(at, limit, p, f, listBytes)) {
      return false;
    }
    f.list = p - listBytes;
    f.numbers = p;
    return true;
  }

  // The number at p, p moved past it.
  [[gnu::always_inline]] bool Number(const unsigned char *&p,
                                     uint32_t &v) const {
    if (*p < 0x80) {
      v = *p++;
      return true;
    }
    const LongVarint n = LongNumber(p);
    v = n.value;
    p += n.length;
    return !Fault::kAnswers || n.length != 0;
  }
  // Moves p past k numbers.
  [[gnu::always_inline]] bool SkipNumbers(const unsigned char *&p,
                                          unsigned k) const {
    uint32_t v;
    for (unsigned i = 0; i < k; ++i) {
      if (!Number(p, v)) {
        return false;
      }
    }
    return true;
  }
  // A terminal's count (1 to 2^31 - 1) and value at p, p moved past them:
  // 1 and 0 when the file holds none.
  [[gnu::always_inline]] bool Payload(const unsigned char *&p, int32_t &count,
                                      uint32_t &value) const {
    uint32_t n = 1;
    count = 1;
    value = 0;
    if (counts && (!Number(p, n) ||
                   !Holds(n != 0 && n <= INT32_MAX, p, fault::kCountRange))) {
      return false;
    }
    count = static_cast<int32_t>(n);
    return !values || Number(p, value);
  }
  // A branch's bounds at p, p moved past them: the largest count (up to
  // 2^31 - 1) and value at or below it, or what the flags imply (every
  // count 1, every value 0).
  [[gnu::always_inline]] bool Bounds(const unsigned char *&p,
                                     const PackedFields &f, int32_t &countBound,
                                     uint32_t &valueBound) const {
    uint32_t n = f.listLength != 0 || f.marker ? 1 : 0;
    countBound = 0;
    valueBound = 0;
    if (counts &&
        (!Number(p, n) || !Holds(n <= INT32_MAX, p, fault::kCountBoundRange))) {
      return false;
    }
    countBound = static_cast<int32_t>(n);
    valueBound = 0;
    return !values || Number(p, valueBound);
  }
  // The record of f ends at end, by limit.
  [[gnu::always_inline]] bool Ends(const PackedFields &f,
                                   const unsigned char *end,
                                   const unsigned char *limit) const {
    return Holds(end <= limit, f.at, fault::kOverrun);
  }
  // The end of the leaf at `at` in a run of leaves ending by limit.
  [[gnu::always_inline]] bool RunLeafEnd(const unsigned char *at,
                                         const unsigned char *limit,
                                         const unsigned char *&end) const {
    end = at;
    if (!Holds(at < limit, at, fault::kOverrun) ||
        !Holds((*at & kLeafBit) != 0, at, fault::kBranchInRun)) {
      return false;
    }
    const unsigned tail = *at & 0x7Fu; // the P bit makes it long
    if (tail < kPackedLeafLongTail && PayloadNumbers() == 0) {
      end = at + 1 + tail;
      return Holds(tail < static_cast<uint64_t>(limit - at), at,
                   fault::kOverrun);
    }
    PackedFields leaf;
    if (!LeafFields(at, limit, leaf)) {
      return false;
    }
    // Its count held to its range too, as every reader of the leaf holds it.
    end = leaf.numbers;
    int32_t count;
    uint32_t value;
    return Payload(end, count, value) && Ends(leaf, end, limit);
  }
  // A tail in the pool, of length bytes at offset ref there, read from
  // the record at `at`.
  [[gnu::always_inline]] bool InPool(const unsigned char *at, uint32_t ref,
                                     uint32_t length) const {
    return Holds(ref <= poolSize && length <= poolSize - ref, at,
                 fault::kOutsidePool);
  }

private:
  // f's tail, read at p: a pooled tail's reference held to the pool, or
  // the tail in the record; then more bytes of the record (first bytes and
  // offsets). p is moved past them once they are held to limit.
  [[gnu::always_inline]] bool Tail(const unsigned char *at,
                                   const unsigned char *limit,
                                   const unsigned char *&p, PackedFields &f,
                                   uint64_t more) const {
    if (f.pooled) {
      uint32_t ref;
      if (!Number(p, ref) || !InPool(at, ref, f.tailLength)) {
        return false;
      }
      f.tail = pool + ref;
    } else {
      f.tail = p;
      more += f.tailLength;
    }
    // p is past at, at most 13 bytes into the padding: the room left is
    // negative when at is not before limit.
    if (!Holds(limit - p >= static_cast<std::ptrdiff_t>(more), at,
               fault::kOverrun)) {
      return false;
    }
    p += more;
    return true;
  }
  // A number of more than one byte; its length 0 when it is overlong (never
  // in a file Verify passed, which TrustFault reads).
  [[gnu::noinline]] LongVarint LongNumber(const unsigned char *p) const {
    const LongVarint n = ReadLongVarint(p);
    Holds(n.length != 0, p, fault::kOverlong);
    return n;
  }

  const unsigned char *base;
  const unsigned char *pool; // the label pool section
  uint64_t poolSize;
  bool counts, values, sorted;
  unsigned payloadNumbers;
};

} // namespace stringtree::detail::file

#endif
