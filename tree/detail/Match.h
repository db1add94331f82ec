// Matching a label against the beginning of a text.
#ifndef STRINGTREE_TREE_DETAIL_MATCH_H
#define STRINGTREE_TREE_DETAIL_MATCH_H

#include "tree/AsciiCase.h"

#include <cstddef>
#include <string_view>

namespace stringtree::detail {

// Names for the caseSensitive arguments of the searches.
constexpr bool kObserveCase = true;
constexpr bool kIgnoreCase = false;

// How many bytes label and text have in common from the start.
inline size_t CommonLength(const char *label, std::string_view text) {
  size_t i = 0;
  while (label[i] != '\0' && i < text.size() && label[i] == text[i]) {
    ++i;
  }
  return i;
}

// The same with the ASCII letters matching either case unless caseSensitive.
inline size_t CommonLength(const char *label, std::string_view text,
                           bool caseSensitive) {
  if (caseSensitive) {
    return CommonLength(label, text);
  }
  size_t i = 0;
  while (label[i] != '\0' && i < text.size() &&
         AsciiToLower(label[i]) == AsciiToLower(text[i])) {
    ++i;
  }
  return i;
}

// The label's length when it is a prefix of text, otherwise 0 (labels are
// never empty, so 0 always means "no match").
inline size_t MatchLabel(const char *label, std::string_view text,
                         bool caseSensitive = kObserveCase) {
  const size_t i = CommonLength(label, text, caseSensitive);
  return label[i] == '\0' ? i : 0;
}

} // namespace stringtree::detail

#endif
