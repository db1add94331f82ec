#include "driver/ManualTablePhase.h"

#include "driver/Console.h"

// H0 is a short prefix label; H1..H4 share it and split below it in an order
// that exercises labels being cut at different depths.
const char *const kHosts[kHostNames] = {
    "www.",                 // H0
    "www.test.net",         // H1
    "www.mail.org",         // H2
    "www.company.mail.org", // H3: H2 with "company." put in after H0
    "www.mail.company.org", // H4: H3 with its middle labels swapped
};

const char *const kManualTestTable[kManualTestRows] = {
    "",
    "the",
    "of",
    "and",
    "to",
    "a",
    "in",
    "I",
    "that",
    "at",
    "int",
    "into",
    "insane",
    "instance",
    "i)",
    "ii)",
    "I",
    "I",
    "i)",
    "www.test.net",
    "www.test.net/index.html",
    "www.test.net",
    "www.test.net/index2.html",
    "www.mail.org/index.html",
    "www.company.mail.org/index.html",
    "www.mail.company.org/index.html",
    "www.test.net/index.htm",
    "www.",
    "123456",
    "12345",
    "1234567",
    "123456",
    "12345678",
    "1234567",
    "1234567890",
    "www.test.net/index.html",
    "123456789",
    "12345678",
    "1234",
    "12345",
    "ywtwvwmbyyqxeimgeeajk",
};

void RunManualTest(CStringTree &tree, WorkBuffer &textBuffer,
                   Findings &findings) {
  PrintLine("Testing insertion of manual test cases...");
  for (const char *row : kManualTestTable) {
    PrintLine(tree.Add(row) ? "+ " : "- ", row);
    CheckSearches(tree, row, textBuffer, findings);
  }
}
