// The tree file's fixed layout (docs/FORMAT.md has the byte-level
// description): the header, the section table and the bytes every version's
// records share, with the little-endian fields and the header's checksum.
//
//   0   header, 56 bytes: magic, version, flags, sizes, header checksum
//   56  section table, 32 bytes a section: kind, offset, size, checksum
//       sections: "nodes", the records in pre-order from the root
//       16 zero bytes, so that wide loads near the end stay in the file
//       version 3: "labels", the pool of label tails records refer to
//
// The records: PlainRecord.h (versions 1 and 2), PackedRecord.h (version 3).
#ifndef STRINGTREE_TREE_FILE_FILECONSTANTS_H
#define STRINGTREE_TREE_FILE_FILECONSTANTS_H

#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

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
// Section entry field offsets; the reserved field is 0.
constexpr size_t kKindAt = 0, kReservedAt = 4, kOffsetAt = 8, kSizeAt = 16,
                 kSumAt = 24;

// A record's first byte tells a leaf (bit 7 set) from a branch, in every
// version.
constexpr unsigned kLeafBit = 0x80;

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

} // namespace stringtree::detail::file

#endif
