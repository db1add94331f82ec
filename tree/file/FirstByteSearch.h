// Finding a child by its first byte among a list's first bytes, 16 bytes a
// compare. The lists lie in the node section, so 16-byte loads from any byte
// of one stay in the 16 bytes of padding after the section.
#ifndef STRINGTREE_TREE_FILE_FIRSTBYTESEARCH_H
#define STRINGTREE_TREE_FILE_FIRSTBYTESEARCH_H

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>

namespace stringtree::detail::file {

// The place of c among a list's n first bytes, n when it is not there; bytes
// past the list are not matched.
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

} // namespace stringtree::detail::file

#endif
