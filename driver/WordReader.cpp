#include "driver/WordReader.h"

namespace {

// The whitespace of the "C" locale, which is what "%s" skips.
bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

} // namespace

bool ReadWord(FILE *file, char (&buffer)[kWorkBufferSize]) {
  int c = getc_unlocked(file);
  while (c != EOF && IsSpace(c)) {
    c = getc_unlocked(file);
  }
  if (c == EOF) {
    return false;
  }
  int length = 0;
  for (; c != EOF && !IsSpace(c); c = getc_unlocked(file)) {
    if (length < kWorkBufferSize - 1) {
      buffer[length++] = static_cast<char>(c);
    }
  }
  buffer[length] = '\0';
  return true;
}
