// A command's words: its options taken out by getopt_long, its operands
// left in order.
#ifndef STRINGTREE_TOOL_ARGUMENTS_H
#define STRINGTREE_TOOL_ARGUMENTS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

// One option of a command: its long name, its short letter (0 for none)
// and whether it takes a value.
struct OptionRule {
  const char *name;
  char letter;
  bool takesValue;
};

// Parses the words after the command (argv[2] on) with getopt_long,
// options and operands in any order and '--' ending the options. Calls
// take(name, value) for each option found, with its long name and its value
// (null for an option that takes none).
// Throws HelpAsked for -h or --help, VersionAsked for -V or --version,
// UsageError for an unknown option or a missing value (getopt_long has said
// which on standard error).
std::vector<std::string>
ParseOptions(int argc, char **argv, const std::vector<OptionRule> &rules,
             const std::function<void(std::string_view, const char *)> &take);

// There must be an operand for each name in required, and at most `most`
// of them; throws UsageError naming the first one missing or the first
// extra.
void RequireOperands(const std::vector<std::string> &operands,
                     std::initializer_list<const char *> required, size_t most);

// A whole decimal number of at most max, with no sign, space or anything
// else around it; nothing otherwise.
std::optional<uint64_t> ParseWhole(std::string_view text, uint64_t max);

// The value of a numeric option; throws UsageError naming it when the value
// is not a whole number of at most max.
uint64_t ParseOptionNumber(std::string_view option, const char *text,
                           uint64_t max);

// The place in names of the word given to option; throws UsageError
// naming the option and every choice when it is none of them.
size_t ParseChoice(std::string_view option, std::string_view word,
                   std::initializer_list<const char *> names);

} // namespace tool

#endif
