// Console messages: a fixed text, its subject and a fixed tail, then a
// newline and a flush, so the console shows every line in program order.
// A write that fails is remembered, so that the run can end with an error.
#ifndef STRINGTREE_DRIVER_CONSOLE_H
#define STRINGTREE_DRIVER_CONSOLE_H

#include <iosfwd>

void EndLine(std::ostream &out);
void PrintLine(const char *text, const char *subject = "",
               const char *tail = "");
void PrintBlankLine();

// Records a failed write to standard output made outside std::cout (the raw
// dump), with the errno that explains it.
void NoteOutputFailure(int error);

// Flushes standard output; true when any write to it has failed so far.
bool OutputFailed();

// The reason of the first failed write, for the error message.
const char *OutputFailureReason();

#endif
