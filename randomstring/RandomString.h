// The pseudo-random strings of the program's benchmark, shared with the
// benchmark suite so that both draw exactly the same strings from one seed.
#ifndef STRINGTREE_RANDOMSTRING_RANDOMSTRING_H
#define STRINGTREE_RANDOMSTRING_RANDOMSTRING_H

#include <cstddef>

constexpr int kMaxRandomLength = 24;

// Draws 0 to 24 letters from a to y with rand(): the length first, then the
// letters in order. buffer gets the letters and a terminator.
void DrawRandomStringInto(char *buffer);

template <size_t N> void DrawRandomString(char (&buffer)[N]) {
  static_assert(N > kMaxRandomLength, "the buffer must hold 24 letters and "
                                      "the terminator");
  DrawRandomStringInto(buffer);
}

#endif
