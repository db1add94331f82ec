/*
 * Guards that throw on a text they refuse and otherwise return the same view, uncopied, so it
 * lives only as long as the caller's bytes.
 */
#include "tree/support/NoNul.h"

#include <stdexcept>
#include <string>

namespace stringtree::detail {

std::string_view NoNul(std::string_view text, const char *owner) {
  // The search covers the view's full length, so even a final NUL counts; an empty text passes.
  if (text.find('\0') != std::string_view::npos) {
    throw std::invalid_argument(std::string(owner) +
                                ": a string with a NUL byte is never stored");
  }
  return text;
}

std::string_view BoundText(bool sorted, std::string_view text,
                           const char *owner) {
  // Comes before the NUL scan, so an unsorted call gets this error whatever its text holds.
  if (!sorted) {
    throw std::logic_error(std::string(owner) +
                           ": LowerBound and UpperBound need sorting on");
  }
  return NoNul(text, owner);
}

} // namespace stringtree::detail
