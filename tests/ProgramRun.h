// Runs the built program in a folder, as a user would, and collects what it
// wrote to standard output.
#ifndef STRINGTREE_TESTS_PROGRAMRUN_H
#define STRINGTREE_TESTS_PROGRAMRUN_H

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// Where standard output goes: a regular file, a pipe, or a pseudo-terminal
// (through script(1); its line ends are turned back into plain newlines);
// or somewhere writes fail: a full device, a closed descriptor, a pipe whose
// reader has gone.
enum class Output { File, Pipe, Terminal, Full, Closed, BrokenPipe };

// A test name for each kind of output.
std::string OutputName(Output output);
void PrintTo(Output output, std::ostream *out);

// Whether script(1) is there to give the program a terminal.
bool TerminalAvailable();

struct ProgramRun {
  int exitStatus;
  std::string output; // standard output, byte for byte
  std::string errors; // standard error
  std::vector<std::string> Lines() const;
};

// Runs the program with a time limit, so that a run that hangs fails.
ProgramRun RunProgram(const std::filesystem::path &workDir,
                      Output output = Output::File);

// Runs any command in workDir as RunProgram does, output to a file.
ProgramRun RunCommand(const std::filesystem::path &workDir,
                      const std::string &program);

std::string Quoted(const std::filesystem::path &path);

// The index of the first line equal to text at or after from; fails the test
// and returns lines.size() when there is none.
size_t IndexOf(const std::vector<std::string> &lines, const std::string &text,
               size_t from = 0);

#endif
