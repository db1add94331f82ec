/*
 * Fills a buffer from rand(), length first, so the seed fixes the whole string.
 */
#include "randomstring/RandomString.h"

#include <cstdlib>

void DrawRandomStringInto(char *buffer) {
  const int length = std::rand() % (kMaxRandomLength + 1);
  for (int i = 0; i < length; ++i) {
    buffer[i] = static_cast<char>('a' + std::rand() % 25);
  }
  buffer[length] = '\0';
}
