#include "driver/SelfCheck.h"

#include "driver/Console.h"
#include "tree/AsciiCase.h"

#include <cstring>

void CheckSearches(const CStringTree &tree, const char *text,
                   char (&upperBuffer)[kWorkBufferSize]) {
  if (tree.Find(text, true) == 0) {
    PrintLine("Find() failed to locate ", text);
  }
  std::strncpy(upperBuffer, text, kWorkBufferSize - 1);
  upperBuffer[kWorkBufferSize - 1] = '\0';
  stringtree::AsciiUpperInPlace(upperBuffer);
  if (tree.Find(upperBuffer, false) == 0) {
    PrintLine("Case insensitive search for ", upperBuffer, " failed.");
  }
}
