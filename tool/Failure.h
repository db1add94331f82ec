// The ways a command ends other than success, each with its exit status.
#ifndef STRINGTREE_TOOL_FAILURE_H
#define STRINGTREE_TOOL_FAILURE_H

#include <stdexcept>
#include <string>
#include <string_view>

namespace tool {

// The command cannot be done: a missing or damaged file, a bad input line,
// a failed write. main prints "stringtree: <what>" and exits with status 1.
class Failure : public std::runtime_error {
public:
  explicit Failure(const std::string &problem) : std::runtime_error(problem) {}
};

// Text from the input, in single quotes for a message, its control bytes
// written as \r, \t, \n or \xNN so that none hides (and, with high, every
// byte past 0x7E as \xNN too).
inline std::string Quoted(std::string_view text, bool high = false) {
  static const char kHex[] = "0123456789abcdef";
  std::string quoted = "'";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\t' || c == '\n') {
      quoted += c == '\r' ? "\\r" : c == '\t' ? "\\t" : "\\n";
    } else if (byte < 0x20 || byte == 0x7F || (high && byte > 0x7E)) {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 15];
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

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
// --version was asked for: main prints the version and exits with 0.
struct VersionAsked {};

} // namespace tool

#endif
