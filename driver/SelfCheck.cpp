#include "driver/SelfCheck.h"

#include "driver/Console.h"

#include <cstring>
#include <ostream>

namespace {

// Upper-cases the letters a-z of a NUL-terminated text in place. Every other
// byte is kept, whatever the locale: the tree's caseless searches fold these
// letters alone.
void AsciiUpperInPlace(char *text) {
  for (char *p = text; *p != '\0'; ++p) {
    if (*p >= 'a' && *p <= 'z') {
      *p = static_cast<char>(*p - 'a' + 'A');
    }
  }
}

} // namespace

void ReportFailure(Findings &findings, const char *text, const char *subject,
                   const char *tail) {
  ++findings.failureLines;
  PrintLine(text, subject, tail);
}

void CheckSearches(const CStringTree &tree, const char *text,
                   WorkBuffer &upperBuffer, Findings &findings) {
  ++findings.searched;
  if (tree.Find(text, true) == 0) {
    ReportFailure(findings, "Find() failed to locate ", text);
  }
  std::strncpy(upperBuffer, text, kWorkBufferSize - 1);
  upperBuffer[kWorkBufferSize - 1] = '\0';
  AsciiUpperInPlace(upperBuffer);
  if (tree.Find(upperBuffer, false) == 0) {
    ReportFailure(findings, "Case insensitive search for ", upperBuffer,
                  " failed.");
  }
}

void WriteVerdict(std::ostream &out, const Findings &findings) {
  out << "stringtree_driver: the self-tests searched " << findings.searched
      << " strings; " << findings.failureLines << " failure line"
      << (findings.failureLines == 1 ? "" : "s") << '\n';
}
