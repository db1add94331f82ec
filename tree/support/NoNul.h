// The check every call that takes a std::string_view makes: stored strings
// are NUL-terminated, so a text with a NUL byte inside cannot be one. An
// insertion checks only the part of a text that becomes a label (Insert.cpp).
#ifndef STRINGTREE_TREE_SUPPORT_NONUL_H
#define STRINGTREE_TREE_SUPPORT_NONUL_H

#include <string_view>

namespace stringtree::detail {

// Throws std::invalid_argument when text holds a NUL byte; returns text.
std::string_view NoNul(std::string_view text);

// The answer of an exact lookup of text, checked only when it found nothing:
// a found string matched label bytes one for one, and labels hold no NUL,
// so only a miss can hide one.
template <typename Answer>
Answer NoNulIfMissed(Answer found, std::string_view text) {
  if (!found) {
    NoNul(text);
  }
  return found;
}

} // namespace stringtree::detail

#endif
