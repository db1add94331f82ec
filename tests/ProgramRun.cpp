/*
 * Builds a shell command that runs a program in a given folder with its standard output sent to
 * one of several destinations, then gathers exit status, output and errors. Both public runners
 * put a 120-second timeout before the program and hand over to one internal function, which picks
 * the redirection, calls std::system and reads the results back from capture files. Those files
 * lie in a temporary folder of their own, so the program's working folder holds only what the test
 * or the program put there.
 */
#include "ProgramRun.h"

#include "TreeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>

namespace {

ProgramRun Run(const std::filesystem::path &workDir, const std::string &program,
               Output output) {
  TempDir capture;
  const std::filesystem::path out = capture.Path() / "out.txt";
  const std::filesystem::path err = capture.Path() / "err.txt";
  const std::filesystem::path status = capture.Path() / "status.txt";
  std::string command = "cd " + Quoted(workDir) + " && ";
  const std::string errors = " </dev/null 2>" + Quoted(err);
  switch (output) {
  case Output::File:
    command += program + errors + " >" + Quoted(out);
    break;
  case Output::Pipe:
    command += program + errors + " | cat >" + Quoted(out);
    break;
  case Output::Terminal:
    // The whole inner command is quoted once more because script takes it as one argument.
    // Standard error is redirected inside it, since the terminal would otherwise mix it into the
    // output.
    command += "script -qec " + Quoted(program + " 2>" + Quoted(err)) +
               " /dev/null </dev/null >" + Quoted(out);
    break;
  case Output::Full:
    command += program + errors + " >/dev/full";
    break;
  case Output::Closed:
    command += program + errors + " >&-";
    break;
  case Output::BrokenPipe:
    // The reader leaves at once; the program's own status is kept aside.
    command +=
        "{ " + program + errors + "; echo $? >" + Quoted(status) + "; } | true";
    break;
  }
  const int result = std::system(command.c_str());
  int exitStatus = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  // The pipeline's own status is that of "true", so the program's status comes from the file
  // instead: "1\n" gives 1, and an empty text gives -1.
  if (output == Output::BrokenPipe) {
    const std::string written = ReadFile(status);
    exitStatus = written.empty() ? -1 : std::stoi(written);
  }
  ProgramRun run{exitStatus, ReadFile(out), ReadFile(err)};
  if (output == Output::Terminal) {
    // A terminal turns "\n" into "\r\n"; dropping every '\r' makes the text comparable with the
    // other kinds of output.
    run.output.erase(std::remove(run.output.begin(), run.output.end(), '\r'),
                     run.output.end());
  }
  return run;
}

} // namespace

// Makes one shell word: a'b becomes 'a'\''b', closing the quotes around an escaped quote.
std::string Quoted(const std::filesystem::path &path) {
  std::string quoted = "'";
  for (char c : path.string()) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

std::vector<std::string> ProgramRun::Lines() const {
  return SplitLines(output);
}

std::string OutputName(Output output) {
  switch (output) {
  case Output::File:
    return "File";
  case Output::Pipe:
    return "Pipe";
  case Output::Terminal:
    return "Terminal";
  case Output::Full:
    return "FullDevice";
  case Output::Closed:
    return "ClosedDescriptor";
  case Output::BrokenPipe:
    return "ReaderGone";
  }
  return "Unknown";
}

void PrintTo(Output output, std::ostream *out) { *out << OutputName(output); }

bool TerminalAvailable() {
  return std::system("script -qec true /dev/null </dev/null >/dev/null 2>&1") ==
         0;
}

ProgramRun RunProgram(const std::filesystem::path &workDir, Output output) {
  return Run(workDir,
             "timeout --foreground 120 " + Quoted(STRINGTREE_DRIVER_PATH),
             output);
}

// The program text goes to the shell as it stands, so the caller must quote any path in it.
ProgramRun RunCommand(const std::filesystem::path &workDir,
                      const std::string &program) {
  return Run(workDir, "timeout --foreground 120 " + program, Output::File);
}

size_t IndexOf(const std::vector<std::string> &lines, const std::string &text,
               size_t from) {
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i] == text) {
      return i;
    }
  }
  // This failure does not stop the test, so callers must check the result before indexing with it.
  ADD_FAILURE() << "no line \"" << text << "\" from line " << from;
  return lines.size();
}
