// The NUL rule, one for CStringTree and CStringTreeSnapshot: stored strings
// are NUL-terminated, so a text holding a NUL byte is never one, and every
// call that takes a std::string_view refuses one with std::invalid_argument
// naming its class (owner), changing nothing. Where each call checks:
//
//   - The lookups of one whole text (Find, Contains, CountIgnoringCase,
//     Value, Locate; the tree's SetValue and Remove) look first and check
//     only when they found nothing (NoNulIfMissed): a string found matched
//     the text byte for byte against labels, and labels hold no NUL.
//   - An insertion (Add, Tally, Assign) checks only the part of a text that
//     becomes a label (core/Insert.cpp): the part before it matched labels.
//   - Every other call checks first (NoNul, BoundText).
#ifndef STRINGTREE_TREE_SUPPORT_NONUL_H
#define STRINGTREE_TREE_SUPPORT_NONUL_H

#include <string_view>

namespace stringtree::detail {

// Throws std::invalid_argument naming owner when text holds a NUL byte;
// returns text.
std::string_view NoNul(std::string_view text, const char *owner);

// The answer of a lookup of the whole text, checked only when it found
// nothing.
template <typename Answer>
Answer NoNulIfMissed(Answer found, std::string_view text, const char *owner) {
  if (!found) {
    NoNul(text, owner);
  }
  return found;
}

// The text a LowerBound or UpperBound seeks: bounds need sorted lists
// (std::logic_error naming owner otherwise) and a text that can be stored.
std::string_view BoundText(bool sorted, std::string_view text,
                           const char *owner);

} // namespace stringtree::detail

#endif
