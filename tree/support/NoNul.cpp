/*
 * Scans the text in place and hands the same view back uncopied, so the result lives only as long
 * as the caller's bytes.
 */
#include "tree/support/NoNul.h"

#include <stdexcept>

namespace stringtree::detail {

std::string_view NoNul(std::string_view text) {
  // The search covers all size() bytes, so a NUL counted at the very end throws too; an empty text
  // passes.
  if (text.find('\0') != std::string_view::npos) {
    throw std::invalid_argument("CStringTree: a string with a NUL byte is "
                                "never stored, so it cannot be added or "
                                "looked up");
  }
  return text;
}

} // namespace stringtree::detail
