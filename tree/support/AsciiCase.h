// ASCII-only case helpers. They touch the letters A-Z and a-z alone and do
// not depend on the locale, so every other byte (0x80..0xFF included) is
// compared and kept exactly.
#ifndef STRINGTREE_TREE_SUPPORT_ASCIICASE_H
#define STRINGTREE_TREE_SUPPORT_ASCIICASE_H

namespace stringtree {

inline char AsciiToUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline char AsciiToLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Upper-cases a NUL-terminated string in place and returns it.
inline char *AsciiUpperInPlace(char *text) {
  for (char *p = text; *p != '\0'; ++p) {
    *p = AsciiToUpper(*p);
  }
  return text;
}

} // namespace stringtree

#endif
