// The check every call that takes a std::string_view makes: stored strings
// are NUL-terminated, so a text with a NUL byte inside cannot be one.
#ifndef STRINGTREE_TREE_SUPPORT_NONUL_H
#define STRINGTREE_TREE_SUPPORT_NONUL_H

#include <string_view>

namespace stringtree::detail {

// Throws std::invalid_argument when text holds a NUL byte; returns text.
std::string_view NoNul(std::string_view text);

} // namespace stringtree::detail

#endif
