// Matching a label against the beginning of a text.
#ifndef STRINGTREE_TREE_DETAIL_MATCH_H
#define STRINGTREE_TREE_DETAIL_MATCH_H

#include "tree/AsciiCase.h"

#include <cstddef>

namespace stringtree::detail {

// How many bytes label and text have in common from the start.
inline size_t CommonLength(const char *label, const char *text) {
  size_t i = 0;
  while (label[i] != '\0' && label[i] == text[i]) {
    ++i;
  }
  return i;
}

// The label's length when it is a prefix of text, otherwise 0 (labels are
// never empty, so 0 always means "no match").
inline size_t MatchLabel(const char *label, const char *text) {
  const size_t i = CommonLength(label, text);
  return label[i] == '\0' ? i : 0;
}

// The same with the ASCII letters matching either case.
inline size_t MatchLabelIgnoringCase(const char *label, const char *text) {
  size_t i = 0;
  while (label[i] != '\0' && AsciiToLower(label[i]) == AsciiToLower(text[i])) {
    ++i;
  }
  return label[i] == '\0' ? i : 0;
}

} // namespace stringtree::detail

#endif
