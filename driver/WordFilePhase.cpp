#include "driver/WordFilePhase.h"

#include "driver/Console.h"
#include "driver/WordReader.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr char kWordFileName[] = "readme.txt";

// Heading of every raw dump, the program's fixed output.
constexpr char kRawDumpHeading[] = "Dumping raw contents of tree...";

void DumpRawNotingFailure(const CStringTree &tree) {
  if (tree.DumpRaw() != 0) {
    NoteOutputFailure(errno);
  }
}

void DumpBothViews(const CStringTree &tree) {
  PrintBlankLine();
  PrintLine(kRawDumpHeading);
  DumpRawNotingFailure(tree);
  PrintBlankLine();
  PrintLine("Dumping tree-view of tree...");
  tree.DumpTree();
  PrintBlankLine();
}

// A file that is absent or not a regular file is no error: nothing is
// printed on standard output for it.
void TestWordFile(CStringTree &tree, WorkBuffer &textBuffer,
                  Findings &findings) {
  FILE *file = OpenWordFile(kWordFileName);
  if (file == nullptr) {
    return;
  }
  // The heading repeats the fixed-table phase's: it is the program's fixed
  // output.
  PrintLine("Testing insertion of manual test cases...");
  TestWords(tree, file, kWordFileName, textBuffer, findings);
  std::fclose(file);
}

} // namespace

void TestWords(CStringTree &tree, FILE *file, const char *name,
               WorkBuffer &textBuffer, Findings &findings) {
  WorkBuffer upperBuffer;
  while (ReadWord(file, textBuffer)) {
    tree.Add(textBuffer);
    CheckSearches(tree, textBuffer, upperBuffer, findings);
  }
  if (std::ferror(file)) {
    std::fprintf(stderr,
                 "stringtree_driver: reading %s failed: %s; the rest of it "
                 "is skipped\n",
                 name, std::strerror(errno));
  }
}

void RunWordFilePhase(CStringTree &tree, WorkBuffer &textBuffer,
                      Findings &findings) {
  DumpBothViews(tree);
  tree.Purge();
  TestWordFile(tree, textBuffer, findings);
  PrintBlankLine();
  PrintLine(kRawDumpHeading);
  DumpRawNotingFailure(tree);
}
