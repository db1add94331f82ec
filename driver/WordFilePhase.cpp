#include "driver/WordFilePhase.h"

#include "driver/Console.h"
#include "driver/WordReader.h"

#include <cstdio>

namespace {

void DumpBothViews(const CStringTree &tree) {
  PrintBlankLine();
  PrintLine("Dumping raw contents of tree...");
  tree.DumpRaw();
  PrintBlankLine();
  PrintLine("Dumping tree-view of tree...");
  tree.DumpTree();
  PrintBlankLine();
}

// A file that cannot be opened is no error: nothing is printed.
void TestWordFile(CStringTree &tree, char (&textBuffer)[kWorkBufferSize],
                  char (&upperBuffer)[kWorkBufferSize]) {
  FILE *file = std::fopen("readme.txt", "r");
  if (file == nullptr) {
    return;
  }
  PrintLine("Testing insertion of manual test cases...");
  while (ReadWord(file, textBuffer)) {
    tree.Add(textBuffer);
    CheckSearches(tree, textBuffer, upperBuffer);
  }
  std::fclose(file);
}

} // namespace

void RunWordFilePhase(CStringTree &tree, char (&textBuffer)[kWorkBufferSize],
                      char (&upperBuffer)[kWorkBufferSize]) {
  DumpBothViews(tree);
  tree.Purge();
  TestWordFile(tree, textBuffer, upperBuffer);
  PrintBlankLine();
  PrintLine("Dumping raw contents of tree...");
  tree.DumpRaw();
}
