#include "ProgramRun.h"

#include "TreeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>

namespace {

std::string Quoted(const std::filesystem::path &path) {
  std::string quoted = "'";
  for (char c : path.string()) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

} // namespace

std::vector<std::string> ProgramRun::Lines() const {
  return SplitLines(output);
}

bool TerminalAvailable() {
  return std::system("script -qec true /dev/null </dev/null >/dev/null 2>&1") ==
         0;
}

ProgramRun RunProgram(const std::filesystem::path &workDir, Output output) {
  TempDir capture;
  const std::filesystem::path out = capture.Path() / "out.txt";
  const std::filesystem::path err = capture.Path() / "err.txt";
  const std::string program = Quoted(STRINGTREE_DRIVER_PATH);
  std::string command = "cd " + Quoted(workDir) + " && ";
  switch (output) {
  case Output::File:
    command += program + " </dev/null 2>" + Quoted(err) + " >" + Quoted(out);
    break;
  case Output::Pipe:
    command +=
        program + " </dev/null 2>" + Quoted(err) + " | cat >" + Quoted(out);
    break;
  case Output::Terminal:
    command += "script -qec " + Quoted(program + " 2>" + Quoted(err)) +
               " /dev/null </dev/null >" + Quoted(out);
    break;
  }
  const int status = std::system(command.c_str());
  ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out),
                 ReadFile(err)};
  if (output == Output::Terminal) {
    run.output.erase(std::remove(run.output.begin(), run.output.end(), '\r'),
                     run.output.end());
  }
  return run;
}

size_t IndexOf(const std::vector<std::string> &lines, const std::string &text,
               size_t from) {
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i] == text) {
      return i;
    }
  }
  ADD_FAILURE() << "no line \"" << text << "\" from line " << from;
  return lines.size();
}
