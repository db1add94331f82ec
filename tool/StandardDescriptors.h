// The standard descriptors the tool was started with.
#ifndef STRINGTREE_TOOL_STANDARDDESCRIPTORS_H
#define STRINGTREE_TOOL_STANDARDDESCRIPTORS_H

namespace tool {

// Fills each of the standard descriptors 0, 1 and 2 that the tool was
// started without with /dev/null, so that no file the tool opens takes its
// number, and remembers which were closed. Called first thing in main.
void GuardStandardDescriptors();

// Whether standard input or output was closed when the tool started: a
// read of "-", or a write of an answer, is then an error (EBADF), not a
// read or write of /dev/null.
bool StandardInputClosed();
bool StandardOutputClosed();

} // namespace tool

#endif
