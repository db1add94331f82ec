// The lean node view of a mapped tree file, for the one-path descents of
// Descent.h: exact lookups (Find, Contains, Value) and longest prefixes
// observing case. It answers only the members those descents ask (Root,
// Label, HasChildren, Child, EndMarker, Count, Value), so its handle holds
// only what a step reads: where the tail and the first bytes are, where the
// children start, and the widths; a count and value are read only for the
// answer. Every other search, and iteration, takes
// SnapshotView, whose handle knows list places and payloads.
//
// A step decodes a record once. The fields are read before they are
// checked: a record starts inside the node section, so the 16 bytes of
// padding after the section hold its head and numbers and any 16-byte load
// of first bytes (FileFormat.h). Then one test holds the whole record to
// its range (two when an end marker's payload closes it). The end marker's
// place byte is skipped: only walks in list order read it. The chosen child's
// offset is the only one read, and the child is read past the parent's record
// and before the node section's end, so a descent over a damaged file moves
// strictly forward, stays in the mapping and ends; what does not fit throws
// FormatError. A pooled tail (version 3) is read only once its reference and
// length lie inside the label section.
#ifndef STRINGTREE_TREE_FILE_SNAPSHOTDESCENT_H
#define STRINGTREE_TREE_FILE_SNAPSHOTDESCENT_H

#include "tree/FormatError.h"
#include "tree/file/FileFormat.h"
#include "tree/file/SnapshotNode.h"
#include "tree/file/SnapshotView.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace stringtree::detail {

// A node on a descent. A leaf's count and value follow its tail; an end
// marker's handle is a leaf's with no tail, at its parent's payload.
struct DescentNode {
  const unsigned char *tail = nullptr;       // in the record or the pool
  const unsigned char *firstBytes = nullptr; // after the tail; then offsets
  // A branch's record end (its first child); an end marker's, which its
  // payload ends; null for a leaf, whose payload ends by the section's end.
  const unsigned char *children = nullptr;
  uint32_t tailLength = 0;
  uint8_t listLength = 0;   // labelled children
  uint8_t width = 0;        // of an offset; 0: none (a run of leaves, or n < 2)
  uint8_t boundsLength = 0; // a version 2 branch's largest count and value
  uint8_t kind = 0;         // kTerminal, kMarker
  char first = 0; // its label's first byte; 0: the root or an end marker

  static constexpr uint8_t kTerminal = 1; // a leaf or an end marker
  static constexpr uint8_t kMarker = 2;   // a branch with an end marker
  static constexpr uint8_t kRoot = 4;     // its children are in the root table

  explicit operator bool() const { return firstBytes != nullptr; }
  const unsigned char *Tail() const { return tail; }
  const unsigned char *Offsets() const { return firstBytes + listLength; }
  // A terminal's count and value.
  const unsigned char *LeafPayload() const { return firstBytes; }
  // A branch's payload: its end marker's count and value, after the bounds.
  const unsigned char *Payload() const {
    return Offsets() + size_t{width} * (listLength - 1u) + boundsLength;
  }
};

// Packed: the file's records are of version 3 (PackedRecord.h), else of
// version 1 or 2; the one check a snapshot makes picks the view
// (WithDescentView below).
template <bool Packed> class SnapshotDescentViewOf {
public:
  using Node = DescentNode;

  SnapshotDescentViewOf(const unsigned char *file,
                        const SnapshotLayout &fileLayout)
      : base(file), nodesEnd(file + fileLayout.nodesEnd), layout(&fileLayout),
        pool(file + fileLayout.poolAt),
        poolSize(fileLayout.poolEnd - fileLayout.poolAt),
        placeBytes(fileLayout.sorted ? 0 : 1),
        payloadNumbers((fileLayout.counts ? 1 : 0) +
                       (fileLayout.values ? 1 : 0)),
        boundNumbers(fileLayout.bounds ? payloadNumbers : 0) {}

  [[gnu::always_inline]] Node Root() const {
    if (layout->nodesAt >= layout->nodesEnd) {
      throw FormatError(layout->nodesAt, "no root record");
    }
    Node root = ReadAny(base + layout->nodesAt, nodesEnd, '\0');
    if (layout->rootIndexed) {
      root.kind |= Node::kRoot;
    }
    return root;
  }
  bool Sorted() const { return layout->sorted; }
  static SnapshotLabel Label(const Node &node) {
    if (node.first == '\0') {
      return {};
    }
    return {node.first, node.tailLength,
            reinterpret_cast<const char *>(node.Tail())};
  }
  static bool HasChildren(const Node &node) {
    return node.listLength != 0 || (node.kind & Node::kMarker) != 0;
  }
  int32_t Count(const Node &terminal) const {
    return PayloadOf(terminal).count;
  }
  uint32_t Value(const Node &terminal) const {
    return PayloadOf(terminal).value;
  }

  // The labelled child beginning with c, read inside parent's range.
  [[gnu::always_inline]] Node Child(const Node &parent, char c) const {
    const uint32_t j =
        (parent.kind & Node::kRoot) != 0
            ? layout->rootPlaces[static_cast<unsigned char>(c)] - 1u
            : file::FindFirstByte(parent.firstBytes, parent.listLength, c);
    if (j >= parent.listLength) {
      return {};
    }
    const unsigned char *start = parent.children;
    if (parent.width != 0) {
      if (j != 0) {
        start = ChildAtOffset(parent, OffsetAt(parent, j - 1));
      }
    } else { // a run of leaves: each starts where the one before ends
      for (uint32_t k = 0; k < j; ++k) {
        start = RunLeafEnd(start, nodesEnd);
      }
    }
    if (start >= nodesEnd) {
      OutsideParent(parent);
    }
    return ReadAny(start, nodesEnd, c);
  }
  static Node EndMarker(const Node &parent) {
    if ((parent.kind & Node::kMarker) == 0) {
      return {};
    }
    Node marker;
    marker.firstBytes = parent.Payload();
    marker.children = parent.children;
    marker.kind = Node::kTerminal;
    return marker;
  }

private:
  uint64_t Offset(const unsigned char *p) const {
    return static_cast<uint64_t>(p - base);
  }
  // A number of more than one byte at p: at most 5 bytes of 7 bits.
  [[gnu::noinline]] file::LongVarint
  ReadLongNumber(const unsigned char *p) const {
    const file::LongVarint n = file::ReadLongVarint(p);
    if (n.length == 0) {
      throw FormatError(Offset(p), "overlong number in a record");
    }
    return n;
  }
  // The number at p, and p moved past it.
  [[gnu::always_inline]] uint64_t Number(const unsigned char *&p) const {
    const unsigned b = *p;
    if (b < 0x80) {
      ++p;
      return b;
    }
    const file::LongVarint n = ReadLongNumber(p);
    p += n.length;
    return n.value;
  }
  [[noreturn]] void Overrun(const unsigned char *at) const {
    file::Overrun(Offset(at), "record");
  }
  [[gnu::always_inline]] Node ReadAny(const unsigned char *at,
                                      const unsigned char *limit,
                                      char first) const {
    if constexpr (Packed) {
      return ReadPacked(at, limit, first);
    } else {
      return Read(at, limit, first);
    }
  }
  // The end of the leaf at `at` in a run that ends by limit: a version 3
  // leaf with a short tail in its record and no count or value is its head
  // and its tail, any other is read by file::RunLeafEnd.
  [[gnu::always_inline]] const unsigned char *
  RunLeafEnd(const unsigned char *at, const unsigned char *limit) const {
    if (Packed && payloadNumbers == 0 && at < limit) {
      const unsigned head = *at;
      const unsigned tail = head & 0x7Fu; // the P bit makes it long
      if ((head & file::kLeafBit) != 0 && tail < file::kPackedLeafLongTail &&
          tail < static_cast<uint64_t>(limit - at)) {
        return at + 1 + tail;
      }
    }
    return base + file::RunLeafEnd(base, Offset(at), Offset(limit), *layout);
  }
  [[noreturn]] void OutsideParent(const Node &parent) const {
    throw FormatError(Offset(parent.firstBytes),
                      "child outside its parent's range");
  }
  // A version 3 record (PackedRecord.h): its fields read, the pooled tail
  // held to the pool, then the record held to its range by one test (two
  // more for a branch's bounds and payload).
  [[gnu::always_inline]] Node ReadPacked(const unsigned char *at,
                                         const unsigned char *limit,
                                         char first) const {
    return (*at & file::kLeafBit) != 0 ? ReadPackedLeaf(at, limit, first)
                                       : ReadPackedBranch(at, limit, first);
  }
  [[gnu::always_inline]] Node ReadPackedLeaf(const unsigned char *at,
                                             const unsigned char *limit,
                                             char first) const {
    const unsigned head = *at;
    const unsigned char *p = at + 1;
    uint64_t tailLength = head & file::kPackedLeafLongTail;
    if (tailLength == file::kPackedLeafLongTail) {
      tailLength = Number(p);
    }
    const unsigned char *tail =
        TailAt(at, p, tailLength, (head & file::kPooledLeafBit) != 0);
    if (static_cast<uint64_t>(p - at) > static_cast<uint64_t>(limit - at)) {
      Overrun(at);
    }
    Node node;
    node.tail = tail;
    node.firstBytes = p; // the count and value
    node.tailLength = static_cast<uint32_t>(tailLength);
    node.kind = Node::kTerminal;
    node.first = first;
    return node;
  }
  [[gnu::always_inline]] Node ReadPackedBranch(const unsigned char *at,
                                               const unsigned char *limit,
                                               char first) const {
    const file::BranchHead head = file::kBranchHeads.of[*at];
    const uint64_t room = static_cast<uint64_t>(limit - at);
    const unsigned char *p = at + 1;
    uint64_t n = head.n;
    unsigned width = head.width;
    if (n == 0) {
      n = *p++;
      // W is 0 below two children (Verify refuses another): taken as 0.
      width = n > 1 ? width : 0;
    }
    const bool marker = head.marker != 0;
    if (marker) {
      p += placeBytes; // the place is for walks in list order
    }
    const uint64_t tailLength =
        head.form < file::kRecordTail ? head.form : Number(p);
    const unsigned char *tail =
        TailAt(at, p, tailLength, head.form == file::kPoolTail);
    return BranchOf(at, room, tail, tailLength, p, n, width, marker, first);
  }
  // A branch's handle from its fields before the numbers, the last of them
  // its first bytes and offsets (n bytes at firstBytes, then n - 1 offsets
  // of width bytes): the record ends past its numbers.
  [[gnu::always_inline]] Node
  BranchOf(const unsigned char *at, uint64_t room, const unsigned char *tail,
           uint64_t tailLength, const unsigned char *firstBytes, uint64_t n,
           unsigned width, bool marker, char first) const {
    unsigned bounds = 0;
    const uint64_t fieldsEnd = static_cast<uint64_t>(firstBytes - at) + n +
                               width * (n - 1); // 0 when width is
    const uint64_t end = PastNumbers(at, fieldsEnd, room, marker, bounds);
    Node node;
    node.tail = tail;
    node.firstBytes = firstBytes;
    node.children = at + end;
    node.tailLength = static_cast<uint32_t>(tailLength);
    node.listLength = static_cast<uint8_t>(n);
    node.width = static_cast<uint8_t>(width);
    node.boundsLength = static_cast<uint8_t>(bounds);
    node.kind = marker ? Node::kMarker : 0;
    node.first = first;
    return node;
  }
  // A branch record's end, given the end of its fields before the numbers:
  // past its bounds (whose length comes back in bounds) and, with an end
  // marker, the marker's count and value, each begun inside room.
  [[gnu::always_inline]] uint64_t PastNumbers(const unsigned char *at,
                                              uint64_t end, uint64_t room,
                                              bool marker,
                                              unsigned &bounds) const {
    if (end > room) {
      Overrun(at);
    }
    bounds = NumbersLength(at + end, boundNumbers);
    end += bounds;
    if (end > room) {
      Overrun(at);
    }
    if (marker) {
      end += NumbersLength(at + end, payloadNumbers);
      if (end > room) {
        Overrun(at);
      }
    }
    return end;
  }
  // Where a version 3 tail of length bytes is: its pool reference read at
  // p and held to the pool, or the bytes at p, which p is moved past.
  [[gnu::always_inline]] const unsigned char *TailAt(const unsigned char *at,
                                                     const unsigned char *&p,
                                                     uint64_t length,
                                                     bool pooled) const {
    if (!pooled) {
      const unsigned char *tail = p;
      p += length;
      return tail;
    }
    const uint64_t ref = Number(p);
    if (ref > poolSize || length > poolSize - ref) {
      throw FormatError(Offset(at), "label outside the label pool");
    }
    return pool + ref;
  }
  // A version 1 or 2 record at the start of [at, limit), at < limit: its
  // fields read, then held to the range by one test.
  [[gnu::always_inline]] Node
  Read(const unsigned char *at, const unsigned char *limit, char first) const {
    Node node;
    node.first = first;
    const unsigned head = *at;
    const uint64_t room = static_cast<uint64_t>(limit - at);
    const unsigned char *p = at + 1;
    if ((head & file::kLeafBit) != 0) {
      uint64_t tailLength = head & file::kLeafLongTail;
      if (tailLength == file::kLeafLongTail) {
        tailLength = Number(p);
      }
      if (static_cast<uint64_t>(p - at) + tailLength > room) {
        Overrun(at);
      }
      node.kind = Node::kTerminal;
      node.tail = p;
      node.firstBytes = p + tailLength;
      node.tailLength = static_cast<uint32_t>(tailLength);
      return node;
    }
    uint64_t tailLength = head & file::kBranchLongTail;
    if (tailLength == file::kBranchLongTail) {
      tailLength = Number(p);
    }
    const uint64_t n = Number(p);
    if (n > 255) {
      throw FormatError(Offset(at), "list of more than 255 labelled children");
    }
    const bool marker = (head & file::kMarkerBit) != 0;
    if (marker) {
      p += placeBytes; // the place is for walks in list order
    }
    const unsigned width = n > 1 && (head & file::kRunBit) == 0
                               ? (head >> file::kWidthShift & 3u) + 1
                               : 0;
    return BranchOf(at, room, p, tailLength, p + tailLength, n, width, marker,
                    first);
  }
  // Where a child at offset from the end of parent's record starts: its
  // parent's end when the offset leads past it.
  const unsigned char *ChildAtOffset(const Node &parent,
                                     uint64_t offset) const {
    return offset < static_cast<uint64_t>(nodesEnd - parent.children)
               ? parent.children + offset
               : nodesEnd;
  }
  // Offset k of a branch's list, whose width is not 0. The padding after
  // the node section lets a 4-byte load start at any byte of it.
  static uint64_t OffsetAt(const Node &node, uint32_t k) {
    static constexpr uint32_t kMask[5] = {0, 0xFF, 0xFFFF, 0xFFFFFF,
                                          0xFFFFFFFF};
    uint32_t v;
    std::memcpy(&v, node.Offsets() + size_t{k} * node.width, sizeof v);
    return v & kMask[node.width];
  }
  // The length of the numbers (0 to 2 varints) at p, read with no bound: p
  // is at most the range's end, and 10 bytes from there stay in the
  // padding.
  [[gnu::always_inline]] unsigned NumbersLength(const unsigned char *p,
                                                unsigned numbers) const {
    unsigned length = 0;
    for (unsigned k = 0; k < numbers; ++k) {
      unsigned i = 0;
      while (p[length + i] >= 0x80) {
        if (++i == 5) {
          throw FormatError(Offset(p), "overlong number in a record");
        }
      }
      length += i + 1;
    }
    return length;
  }
  // A terminal's count and value: 1 and 0 when the file holds none.
  struct Payload {
    int32_t count = 1;
    uint32_t value = 0;
  };
  Payload PayloadOf(const Node &terminal) const {
    Payload payload;
    if (payloadNumbers != 0) {
      file::RecordReader in(
          base, Offset(terminal.LeafPayload()),
          Offset(terminal.children != nullptr ? terminal.children : nodesEnd));
      file::ReadPayload(in, *layout, payload.count, payload.value);
    }
    return payload;
  }

  const unsigned char *base;
  const unsigned char *nodesEnd; // every record lies before it
  const SnapshotLayout *layout;
  const unsigned char *pool; // version 3's label pool
  uint64_t poolSize;
  unsigned placeBytes;     // an end marker's place byte: unsorted files
  unsigned payloadNumbers; // a terminal's count and value: 0 to 2
  unsigned boundNumbers;   // a branch's bounds: 0 to 2
};

using SnapshotDescentView = SnapshotDescentViewOf<false>;
using PackedDescentView = SnapshotDescentViewOf<true>;

// Calls use(view) with the descent view of the file's version.
template <typename Use>
decltype(auto) WithDescentView(const unsigned char *base,
                               const SnapshotLayout &layout, Use &&use) {
  if (layout.packed) {
    return use(PackedDescentView(base, layout));
  }
  return use(SnapshotDescentView(base, layout));
}

// Fills layout's root table from the root's record: each first byte's
// labelled place, so that a descent finds the root's child without a scan.
// Constant time (at most 255 children); a root that does not read leaves
// the table off, and the descent scans and reports the fault itself.
inline void IndexRoot(const unsigned char *base, SnapshotLayout &layout) {
  layout.rootIndexed = false;
  try {
    const SnapshotNode root =
        file::ReadNode(base, layout.nodesAt, layout.nodesEnd, 0, '\0', layout);
    if (root.terminal) {
      return;
    }
    std::memset(layout.rootPlaces, 0, sizeof layout.rootPlaces);
    const unsigned char *first = base + root.FirstBytesAt();
    for (uint32_t j = root.listLength; j-- > 0;) { // the first of repeats
      layout.rootPlaces[first[j]] = static_cast<uint8_t>(j + 1);
    }
    layout.rootIndexed = true;
  } catch (const FormatError &) {
  }
}

} // namespace stringtree::detail

#endif
