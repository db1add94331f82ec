#include "tree/support/NoNul.h"

#include <stdexcept>

namespace stringtree::detail {

std::string_view NoNul(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    throw std::invalid_argument("CStringTree: a string with a NUL byte "
                                "cannot be stored");
  }
  return text;
}

} // namespace stringtree::detail
