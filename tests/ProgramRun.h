// Runs the built program in a folder, as a user would, and collects what it
// wrote to standard output.
#ifndef STRINGTREE_TESTS_PROGRAMRUN_H
#define STRINGTREE_TESTS_PROGRAMRUN_H

#include <filesystem>
#include <string>
#include <vector>

// Where standard output goes: a regular file, a pipe, or a pseudo-terminal
// (through script(1); its line ends are turned back into plain newlines).
enum class Output { File, Pipe, Terminal };

// Whether script(1) is there to give the program a terminal.
bool TerminalAvailable();

struct ProgramRun {
  int exitStatus;
  std::string output; // standard output, byte for byte
  std::string errors; // standard error
  std::vector<std::string> Lines() const;
};

ProgramRun RunProgram(const std::filesystem::path &workDir,
                      Output output = Output::File);

// The index of the first line equal to text at or after from; fails the test
// and returns lines.size() when there is none.
size_t IndexOf(const std::vector<std::string> &lines, const std::string &text,
               size_t from = 0);

#endif
