// Matching a label against the beginning of a text.
#ifndef STRINGTREE_TREE_SEARCH_MATCH_H
#define STRINGTREE_TREE_SEARCH_MATCH_H

#include "tree/support/AsciiCase.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace stringtree::detail {

// Names for the caseSensitive arguments of the searches.
constexpr bool kObserveCase = true;
constexpr bool kIgnoreCase = false;

// A label, as a node view hands it out (NodeView.h), is a NUL-terminated
// `const char *` or any type that reads like one: label[i] is the i-th byte
// and '\0' past the end, it converts to false for "no label" (the root and
// end markers), and AppendLabel has an overload for it.

// Appends n bytes to a std::string or a SmallVector<char>.
template <typename Text>
void AppendBytes(Text &text, const char *bytes, size_t n) {
  if constexpr (std::is_same_v<Text, std::string>) {
    text.append(bytes, n);
  } else {
    text.Append(bytes, n);
  }
}
template <typename Text> void AppendLabel(Text &text, const char *label) {
  AppendBytes(text, label, std::strlen(label));
}

// How many bytes label and text have in common from the start.
template <typename Label>
size_t CommonLength(const Label &label, std::string_view text) {
  size_t i = 0;
  while (label[i] != '\0' && i < text.size() && label[i] == text[i]) {
    ++i;
  }
  return i;
}

// The same with the ASCII letters matching either case unless caseSensitive.
template <typename Label>
size_t CommonLength(const Label &label, std::string_view text,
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
template <typename Label>
size_t MatchLabel(const Label &label, std::string_view text,
                  bool caseSensitive = kObserveCase) {
  const size_t i = CommonLength(label, text, caseSensitive);
  return label[i] == '\0' ? i : 0;
}

} // namespace stringtree::detail

#endif
