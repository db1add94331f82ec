// The ways a command ends other than success, each with its exit status.
#ifndef STRINGTREE_TOOL_FAILURE_H
#define STRINGTREE_TOOL_FAILURE_H

#include <stdexcept>
#include <string>

namespace tool {

// The command cannot be done: a missing or damaged file, a bad input line,
// a failed write. main prints "stringtree: <what>" and exits with status 1.
class Failure : public std::runtime_error {
public:
  explicit Failure(const std::string &problem) : std::runtime_error(problem) {}
};

// The command line is wrong. main prints the problem (when there is one:
// getopt_long has printed its own) and the usage line of the command, and
// exits with 2.
class UsageError : public std::runtime_error {
public:
  explicit UsageError(const std::string &problem = std::string())
      : std::runtime_error(problem) {}
  std::string command; // whose usage line to print; empty for the tool's
};

// --help was asked for: main prints the help and exits with status 0.
struct HelpAsked {};

} // namespace tool

#endif
