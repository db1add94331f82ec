// The searches that follow every insertion of the self-test phases, and the
// tally of what all phases found.
#ifndef STRINGTREE_DRIVER_SELFCHECK_H
#define STRINGTREE_DRIVER_SELFCHECK_H

#include "driver/WorkBuffer.h"
#include "tree/StringTree.h"

#include <iosfwd>

// Strings the self-tests searched for and failure lines printed, for the
// verdict at the end of the run.
struct Findings {
  long searched = 0;
  long failureLines = 0;
};

// Prints one failure line (text, subject, tail) and counts it.
void ReportFailure(Findings &findings, const char *text, const char *subject,
                   const char *tail = "");

// Searches for text exactly, then for its upper-cased copy (made in
// upperBuffer) without regard to case, and prints a line for each search that
// fails. text must fit upperBuffer.
void CheckSearches(const CStringTree &tree, const char *text,
                   WorkBuffer &upperBuffer, Findings &findings);

// The one-line verdict: how many strings were searched, how many failed.
void WriteVerdict(std::ostream &out, const Findings &findings);

#endif
