// The answers on standard output, written through C's buffered stdout.
#ifndef STRINGTREE_TOOL_OUTPUT_H
#define STRINGTREE_TOOL_OUTPUT_H

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string_view>

namespace tool {

// Writes text as it is (a string may hold any byte but NUL).
void Write(std::string_view text);
void WriteNumber(uint64_t number);
void EndLine();
// Pushes what was written to standard output now: the answers so far go
// out before the tool waits for more input.
void Flush();
// Flushes standard output and throws Failure when anything written to it
// was lost (a full disk, a closed descriptor).
void FinishOutput();
// Hands write standard output as a binary std::ostream that writes to the
// descriptor itself, and returns the bytes it wrote. Throws Failure when
// standard output is a terminal (before write is called) or a write fails.
uint64_t WriteBinary(const std::function<void(std::ostream &)> &write);
// Throws Failure when standard output is a terminal, which binary output
// would garble: for a command to say so before it does its work.
void RefuseTerminalOutput();

} // namespace tool

#endif
