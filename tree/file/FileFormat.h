// The tree file's layout (docs/FORMAT.md has the byte-level description):
// the header, the section table and the node record, with the readers and
// writers of their fields. Every reader is bounded: it never reads past the
// end it is given and throws FormatError naming the offset instead.
//
//   0   header, 56 bytes: magic, version, flags, sizes, header checksum
//   56  section table, 32 bytes a section: kind, offset, size, checksum
//       sections: "nodes", the records in pre-order from the root
//       16 zero bytes, so that wide loads near the end stay in the file
//       version 3: "labels", the pool of label tails records refer to
//
// A record of versions 1 and 2 (version 3's are in PackedRecord.h), at the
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
#ifndef STRINGTREE_TREE_FILE_FILEFORMAT_H
#define STRINGTREE_TREE_FILE_FILEFORMAT_H

#include "tree/FormatError.h"
#include "tree/file/PackedRecord.h"
#include "tree/file/RecordReader.h"
#include "tree/file/SnapshotNode.h"

#include <xxhash.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace stringtree::detail::file {

constexpr unsigned char kMagic[8] = {0x89, 'S', 'T', 'R', 'E', 'E', '\r', '\n'};
// Version 2 added the bounds to the branch records, version 3 packed the
// records (PackedRecord.h) and a label pool; files of versions 1 and 2 are
// read too.
constexpr uint16_t kMajor = 3;
constexpr uint16_t kMinor = 0;
constexpr uint16_t kOldestMajor = 1;
constexpr uint16_t kFirstMajorWithBounds = 2;
constexpr uint16_t kFirstPackedMajor = 3;

enum Flag : uint32_t {
  kCounts = 1u << 0, // terminals hold counts
  kValues = 1u << 1, // terminals hold values
  kSorted = 1u << 2, // lists in signed byte order
  kKnownFlags = kCounts | kValues | kSorted,
};

constexpr uint32_t kNodesSection = 1;
constexpr uint32_t kLabelsSection = 2; // version 3: the label pool

constexpr size_t kHeaderSize = 56;
constexpr size_t kSectionEntrySize = 32;
constexpr size_t kPadding = 16;
constexpr size_t kMaxSections = 64;

// Header field offsets.
constexpr size_t kMajorAt = 8, kMinorAt = 10, kFlagsAt = 12, kFileSizeAt = 16,
                 kStringsAt = 24, kNodesAt = 32, kLongestAt = 40,
                 kSectionCountAt = 44, kHeaderSumAt = 48;
// Section entry field offsets.
constexpr size_t kKindAt = 0, kOffsetAt = 8, kSizeAt = 16, kSumAt = 24;

// The record head.
constexpr unsigned kLeafLongTail = 0x7F; // a leaf's tail length field
constexpr unsigned kWidthShift = 5;      // a branch's offset width - 1
constexpr unsigned kMarkerBit = 0x10;    // E
constexpr unsigned kRunBit = 0x08;       // R
constexpr unsigned kBranchLongTail = 7;  // a branch's tail length field

// --- Little-endian fields.

inline uint64_t ReadLittle(const unsigned char *p, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) {
    v |= static_cast<uint64_t>(p[i]) << (8 * i);
  }
  return v;
}
inline void WriteLittle(unsigned char *p, uint64_t v, size_t width) {
  for (size_t i = 0; i < width; ++i) {
    p[i] = static_cast<unsigned char>(v >> (8 * i));
  }
}
template <typename Bytes> void PutLittle(Bytes &out, uint64_t v, size_t width) {
  for (size_t i = 0; i < width; ++i) {
    out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  }
}

// The header's checksum: of its bytes before the checksum field, then of the
// section table.
inline uint64_t HeaderSum(const unsigned char *file, size_t sections) {
  unsigned char bytes[kHeaderSumAt + kMaxSections * kSectionEntrySize];
  const size_t table = sections * kSectionEntrySize;
  std::memcpy(bytes, file, kHeaderSumAt);
  std::memcpy(bytes + kHeaderSumAt, file + kHeaderSize, table);
  return XXH3_64bits(bytes, kHeaderSumAt + table);
}

// --- Varints: 7 bits a byte, low first, the high bit set on all but the
// last; at most 5 bytes for 32 bits.

template <typename Bytes> void PutVarint(Bytes &out, uint32_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<unsigned char>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<unsigned char>(v));
}

// A record of version 1 or 2 (above).
inline SnapshotNode ReadPlainNode(const unsigned char *base, uint64_t at,
                                  uint64_t end, uint32_t index, char first,
                                  const SnapshotLayout &layout) {
  RecordReader in(base, at, end);
  SnapshotNode node = NodeInRange(at, end, index, first);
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
    if (n > 255) {
      throw FormatError(at, "list of more than 255 labelled children");
    }
    node.listLength = static_cast<uint16_t>(n);
    if (node.hasMarker && !layout.sorted) {
      node.markerIndex = static_cast<uint16_t>(in.Byte("end marker place"));
      if (node.markerIndex > n) {
        throw FormatError(at, "end marker placed past the list's end");
      }
    }
  }
  node.fieldsLength = static_cast<uint8_t>(in.At() - at);
  node.tailAt = in.At();
  ReadRecordRest(in, node, layout);
  return node;
}

// Reads the record at the start of [at, end) into a node handle with its
// place index (a list place for the view, SnapshotNode.h) and first byte,
// as the file's version lays it out; throws FormatError when it does not
// fit.
inline SnapshotNode ReadNode(const unsigned char *base, uint64_t at,
                             uint64_t end, uint32_t index, char first,
                             const SnapshotLayout &layout) {
  return layout.packed ? ReadPackedNode(base, at, end, index, first, layout)
                       : ReadPlainNode(base, at, end, index, first, layout);
}

// Offset k of a list; widths of 1 to 4 bytes. The padding after the node
// section lets a 4-byte load start at any byte of it.
inline uint64_t OffsetAt(const unsigned char *offsets, uint32_t k,
                         unsigned width) {
  if (width == 1) {
    return offsets[k];
  }
  const unsigned char *p = offsets + size_t{k} * width;
  uint32_t v;
  std::memcpy(&v, p, sizeof v); // the library builds only little-endian
  return width == 4 ? v : v & ((uint32_t{1} << (8 * width)) - 1);
}
// The place of c among a list's n first bytes, n when it is not there. The
// list lies in the node section, so 16-byte loads from any byte of it stay
// in the padding after the section; bytes past the list are not matched.
inline uint32_t FindFirstByte(const unsigned char *first, uint32_t n, char c) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(c);
  const auto hits = [&](uint32_t k) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(first + k));
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
  };
  // 32 bytes a step: a load starting inside the list stays in the padding.
  for (uint32_t k = 0; k < n; k += 32) {
    uint32_t found = hits(k);
    if (k + 16 < n) {
      found |= hits(k + 16) << 16;
    }
    if (found != 0) {
      const uint32_t j = k + static_cast<uint32_t>(__builtin_ctz(found));
      return j < n ? j : n;
    }
  }
  return n;
#else
  const void *hit = std::memchr(first, static_cast<unsigned char>(c), n);
  return hit != nullptr ? static_cast<uint32_t>(
                              static_cast<const unsigned char *>(hit) - first)
                        : n;
#endif
}

// The end of the leaf at `at` in a run of leaves that ends by end.
inline uint64_t RunLeafEnd(const unsigned char *base, uint64_t at, uint64_t end,
                           const SnapshotLayout &layout) {
  // The common leaf: a short tail in the record and one-byte numbers. Its
  // head's low 7 bits are the tail's length when below the long-tail mark
  // (version 3's pooled-tail bit lies above that mark).
  const unsigned longTail = layout.packed ? kPackedLeafLongTail : kLeafLongTail;
  if (at < end && (base[at] & kLeafBit) != 0 && (base[at] & 0x7Fu) < longTail) {
    uint64_t p = at + 1 + (base[at] & 0x7Fu);
    const unsigned numbers =
        (layout.counts ? 1u : 0u) + (layout.values ? 1u : 0u);
    unsigned k = 0;
    while (k < numbers && p < end && base[p] < 0x80 &&
           (k != 0 || !layout.counts || base[p] != 0)) {
      ++p;
      ++k;
    }
    if (k == numbers && p <= end) {
      return p;
    }
  }
  const SnapshotNode leaf = ReadNode(base, at, end, 0, '\1', layout);
  if (!leaf.terminal) {
    throw FormatError(at, "a branch in a list of leaves");
  }
  return leaf.RecordEnd();
}
// The end of the leaf at `at` in node's run.
inline uint64_t RunLeafEnd(const unsigned char *base, const SnapshotNode &node,
                           uint64_t at, const SnapshotLayout &layout) {
  return RunLeafEnd(base, at, node.end, layout);
}

// Where labelled child j of node starts, and where its range ends. Children
// of a run are found by reading the leaves before them.
inline uint64_t ChildStart(const unsigned char *base, const SnapshotNode &node,
                           uint32_t j, const SnapshotLayout &layout) {
  const uint64_t bodyEnd = node.RecordEnd();
  if (j == 0) {
    return bodyEnd;
  }
  if (!node.leafRun) {
    return bodyEnd + OffsetAt(base + node.OffsetsAt(), j - 1, node.width);
  }
  uint64_t at = bodyEnd;
  for (uint32_t k = 0; k < j; ++k) {
    at = RunLeafEnd(base, node, at, layout);
  }
  return at;
}
inline uint64_t ChildEnd(const unsigned char *base, const SnapshotNode &node,
                         uint32_t j, uint64_t start,
                         const SnapshotLayout &layout) {
  if (j + 1 >= node.listLength) {
    return node.end;
  }
  if (node.leafRun) {
    return RunLeafEnd(base, node, start, layout);
  }
  return ChildStart(base, node, j + 1, layout);
}

} // namespace stringtree::detail::file

#endif
