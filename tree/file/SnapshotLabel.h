// A label of a mapped tree file as the searches read it: its first byte,
// from the parent's list, and its tail, in the node's record or the label
// pool. It reads like a NUL-terminated string (Match.h); the comparisons here
// take whole words where they can.
#ifndef STRINGTREE_TREE_FILE_SNAPSHOTLABEL_H
#define STRINGTREE_TREE_FILE_SNAPSHOTLABEL_H

#include "tree/search/Match.h"
#include "tree/support/AsciiCase.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace stringtree::detail {

// Two bytes equal, or with case ignored equal as ASCII letters.
inline bool SameByte(char a, char b, bool caseSensitive) {
  return caseSensitive ? a == b : AsciiToLower(a) == AsciiToLower(b);
}

// A label in the file: its first byte (from the parent's list) and its tail
// (in the node's own record). Reads like a NUL-terminated string (Match.h).
struct SnapshotLabel {
  char first = 0; // 0: no label (the root or an end marker)
  uint32_t tailLength = 0;
  const char *tail = nullptr;

  explicit operator bool() const { return first != 0; }
  char operator[](size_t i) const {
    return i == 0 ? first : i <= tailLength ? tail[i - 1] : '\0';
  }
};
// Bytes in common with text from the start; with case ignored unless
// caseSensitive.
inline size_t CommonLength(const SnapshotLabel &label, std::string_view text,
                           bool caseSensitive = true) {
  if (text.empty() || !SameByte(label.first, text[0], caseSensitive)) {
    return 0;
  }
  const size_t n = std::min<size_t>(label.tailLength, text.size() - 1);
  size_t i = 0;
  // A sound file's tails hold no NUL, so a tail byte equal to a text byte
  // is not one (a text with a NUL then misses, and the miss refuses it).
  if (caseSensitive) {
    for (; i + 8 <= n; i += 8) {
      uint64_t a, b;
      std::memcpy(&a, label.tail + i, sizeof a);
      std::memcpy(&b, text.data() + 1 + i, sizeof b);
      if (a != b) { // the first differing byte, little-endian
        return i + static_cast<size_t>(__builtin_ctzll(a ^ b)) / 8 + 1;
      }
    }
    while (i < n && label.tail[i] == text[i + 1]) {
      ++i;
    }
  } else {
    while (i < n && SameByte(label.tail[i], text[i + 1], false) &&
           label.tail[i] != '\0') {
      ++i;
    }
  }
  return i + 1;
}
// Whether n bytes of a tail equal n bytes of a text, 8 at a time: the last
// word overlaps the one before it rather than read past either.
inline bool SameBytes(const char *tail, const char *text, size_t n) {
  const auto word = [](const char *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) {
      if (tail[i] != text[i]) {
        return false;
      }
    }
    return true;
  }
  for (size_t i = 0; i + 8 < n; i += 8) {
    if (word(tail + i) != word(text + i)) {
      return false;
    }
  }
  return word(tail + n - 8) == word(text + n - 8);
}
// The label's length when it is a prefix of text, otherwise 0, as Match.h's
// MatchLabel answers; observing case, by whole words. A sound file's tails
// hold no NUL, so a text with one never matches past it.
inline size_t MatchLabel(const SnapshotLabel &label, std::string_view text,
                         bool caseSensitive = kObserveCase) {
  if (!caseSensitive) {
    return MatchLabel<SnapshotLabel>(label, text, kIgnoreCase);
  }
  const size_t length = size_t{label.tailLength} + 1;
  return length <= text.size() && label.first == text[0] &&
                 label.first != '\0' &&
                 SameBytes(label.tail, text.data() + 1, label.tailLength)
             ? length
             : 0;
}
template <typename Text>
void AppendLabel(Text &text, const SnapshotLabel &label) {
  AppendBytes(text, &label.first, 1);
  AppendBytes(text, label.tail, label.tailLength);
}

} // namespace stringtree::detail

#endif
