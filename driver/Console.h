// Console messages: a fixed text, its subject and a fixed tail, then a
// newline and a flush, so the console shows every line in program order.
#ifndef STRINGTREE_DRIVER_CONSOLE_H
#define STRINGTREE_DRIVER_CONSOLE_H

#include <iosfwd>

void EndLine(std::ostream &out);
void PrintLine(const char *text, const char *subject = "",
               const char *tail = "");
void PrintBlankLine();

#endif
