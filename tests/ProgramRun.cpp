#include "ProgramRun.h"

#include "TreeTestSupport.h"

#include <gtest/gtest.h>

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

ProgramRun RunProgram(const std::filesystem::path &workDir, Output output) {
  TempDir capture;
  const std::filesystem::path out = capture.Path() / "out.txt";
  const std::filesystem::path err = capture.Path() / "err.txt";
  const std::string program = Quoted(STRINGTREE_DRIVER_PATH);
  std::string command = "cd " + Quoted(workDir) + " && " + program +
                        " </dev/null 2>" + Quoted(err);
  command +=
      output == Output::File ? " >" + Quoted(out) : " | cat >" + Quoted(out);
  const int status = std::system(command.c_str());
  ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out),
                 ReadFile(err)};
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
