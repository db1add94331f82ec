// The numbers of a record, in every version: varints of 7 bits a byte, low
// first, the high bit set on all but the last, at most 5 bytes for 32 bits;
// and a list's offsets, little-endian numbers of 1 to 4 bytes.
//
// The node section is followed by 16 zero bytes, so a number begun inside
// the section ends there at the latest, and a 4-byte load of an offset in
// the section stays in the file: the readers here take no bound.
#ifndef STRINGTREE_TREE_FILE_RECORDNUMBERS_H
#define STRINGTREE_TREE_FILE_RECORDNUMBERS_H

#include <cstdint>
#include <cstring>

namespace stringtree::detail::file {

template <typename Bytes> void PutVarint(Bytes &out, uint32_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<unsigned char>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<unsigned char>(v));
}

// A varint at p: its value and length, the length 0 when it runs past 5
// bytes or its value past 32 bits.
struct LongVarint {
  uint32_t value;
  unsigned length;
};
inline LongVarint ReadLongVarint(const unsigned char *p) {
  uint64_t v = 0;
  for (unsigned i = 0; i < 5; ++i) {
    v |= static_cast<uint64_t>(p[i] & 0x7F) << (7 * i);
    if (p[i] < 0x80) {
      return {static_cast<uint32_t>(v), v <= UINT32_MAX ? i + 1 : 0};
    }
  }
  return {0, 0};
}

// Offset k of a list whose offsets are width bytes wide (1 to 4).
inline uint64_t OffsetAt(const unsigned char *offsets, uint32_t k,
                         unsigned width) {
  static constexpr uint32_t kMask[5] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};
  uint32_t v;
  std::memcpy(&v, offsets + uint64_t{k} * width, sizeof v); // little-endian
  return v & kMask[width];
}

} // namespace stringtree::detail::file

#endif
