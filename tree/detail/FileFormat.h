// The tree file's layout (docs/FORMAT.md has the byte-level description):
// the header, the section table and the node record, with the readers and
// writers of their fields. Every reader is bounded: it never reads past the
// end it is given and throws FormatError naming the offset instead.
//
//   0   header, 56 bytes: magic, version, flags, sizes, header checksum
//   56  section table, 32 bytes a section: kind, offset, size, checksum
//       sections: "nodes", the records in pre-order from the root
//       16 zero bytes, so that wide loads near the end stay in the file
//
// A record, at the start of its subtree's byte range:
//
//   head     bits 7..3 tail length (31: a varint follows)
//            bit 2 terminal: a leaf or an end marker, no list
//            bits 1..0 offset width - 1 (a list's records)
//   [varint] tail length, when 31 or more
//   [varint] list length n, when not terminal
//   tail     the label without its first byte (the parent holds that one)
//   first    n bytes: each child's first label byte, 0 for an end marker
//   offsets  n - 1 little-endian numbers of the width: where children 1..n-1
//            start, from the end of this record (child 0 starts there)
//   payload  terminal only: varint count, varint value (when the flags say)
//
// Child i's subtree ends where child i + 1's starts; the last one's where
// its parent's ends.
#ifndef STRINGTREE_TREE_DETAIL_FILEFORMAT_H
#define STRINGTREE_TREE_DETAIL_FILEFORMAT_H

#include "tree/FormatError.h"

#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace stringtree::detail::file {

constexpr unsigned char kMagic[8] = {0x89, 'S', 'T', 'R', 'E', 'E', '\r', '\n'};
constexpr uint16_t kMajor = 1;
constexpr uint16_t kMinor = 0;

enum Flag : uint32_t {
  kCounts = 1u << 0, // terminals hold counts
  kValues = 1u << 1, // terminals hold values
  kSorted = 1u << 2, // lists in signed byte order
  kKnownFlags = kCounts | kValues | kSorted,
};

constexpr uint32_t kNodesSection = 1;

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
constexpr unsigned kTerminalBit = 1u << 2;
constexpr unsigned kTailShift = 3;
constexpr unsigned kLongTail = 31;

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

// The bytes of a file, as a reader moving forward through [at, end).
class Reader {
public:
  Reader(const unsigned char *base, uint64_t at, uint64_t end)
      : base(base), at(at), end(end) {}

  uint64_t At() const { return at; }
  uint64_t Left() const { return end - at; }
  unsigned Byte(const char *what) {
    Need(1, what);
    return base[at++];
  }
  uint32_t Varint(const char *what) {
    uint64_t v = 0;
    for (unsigned shift = 0; shift < 35; shift += 7) {
      const unsigned b = Byte(what);
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) {
        if (v > UINT32_MAX) {
          break;
        }
        return static_cast<uint32_t>(v);
      }
    }
    throw FormatError(at, std::string("overlong number: ") + what);
  }
  // n bytes from here, which the reader then passes.
  const unsigned char *Take(uint64_t n, const char *what) {
    Need(n, what);
    const unsigned char *p = base + at;
    at += n;
    return p;
  }
  void Need(uint64_t n, const char *what) const {
    if (n > end - at) {
      throw FormatError(at, std::string("record overruns its range: ") + what);
    }
  }

private:
  const unsigned char *base;
  uint64_t at, end;
};

// One record, read from the start of the range [at, end).
struct Record {
  uint64_t at = 0;       // where it starts
  uint64_t bodyEnd = 0;  // where it ends: child 0 starts here
  const char *tail = nullptr;
  uint32_t tailLength = 0;
  bool terminal = false;
  uint32_t listLength = 0;
  const unsigned char *firstBytes = nullptr;
  const unsigned char *offsets = nullptr;
  unsigned width = 0; // of an offset
  int32_t count = 1;
  uint32_t value = 0;

  // Where child i's subtree starts.
  uint64_t ChildStart(uint32_t i) const {
    return i == 0 ? bodyEnd
                  : bodyEnd + ReadLittle(offsets + (i - 1) * width, width);
  }
};

inline Record ReadRecord(const unsigned char *base, uint64_t at, uint64_t end,
                         bool counts, bool values) {
  Reader in(base, at, end);
  Record r;
  r.at = at;
  const unsigned head = in.Byte("head");
  r.terminal = (head & kTerminalBit) != 0;
  r.width = (head & 3u) + 1;
  r.tailLength = head >> kTailShift;
  if (r.tailLength == kLongTail) {
    r.tailLength = in.Varint("label length");
  }
  if (!r.terminal) {
    r.listLength = in.Varint("list length");
    if (r.listLength > 256) {
      throw FormatError(at, "list of more than 256 children");
    }
  }
  r.tail = reinterpret_cast<const char *>(in.Take(r.tailLength, "label"));
  r.firstBytes = in.Take(r.listLength, "first bytes");
  if (r.listLength > 1) {
    r.offsets = in.Take(uint64_t{r.listLength - 1} * r.width, "offsets");
  }
  if (r.terminal) {
    if (counts) {
      const uint32_t count = in.Varint("count");
      if (count == 0 || count > INT32_MAX) {
        throw FormatError(in.At(), "count out of range");
      }
      r.count = static_cast<int32_t>(count);
    }
    if (values) {
      r.value = in.Varint("value");
    }
  }
  r.bodyEnd = in.At();
  return r;
}

} // namespace stringtree::detail::file

#endif
