/*
 * Splits a command's words into options, handed to a callback, and operands, returned in order,
 * with getopt_long doing the scanning. The rule table yields both the string of short letters and
 * the array of long options, and KeyOf gives a rule the same key in both, so that ParseOptions can
 * map a key back to its rule. The remaining functions check operand counts and turn option values
 * into numbers or choices; apart from ParseWhole, they report bad input by throwing UsageError.
 */
#include "Arguments.h"

#include "Failure.h"

#include <getopt.h>

#include <charconv>

namespace tool {

namespace {

constexpr int kOperandKey = 1; // getopt_long's key of an operand
constexpr int kHelpKey = 'h';
constexpr int kVersionKey = 'V';
constexpr int kLongOnlyBase = 256; // keys of options without a letter

// A rule without a letter gets 256 plus its place in the rules, which no one-byte key can equal:
// at index 1 its key is 257.
int KeyOf(const OptionRule &rule, size_t index) {
  return rule.letter != 0 ? rule.letter
                          : kLongOnlyBase + static_cast<int>(index);
}

std::string ShortOptions(const std::vector<OptionRule> &rules) {
  // '-' first: getopt_long hands each operand over in its place, as key 1,
  // so options may follow operands whatever POSIXLY_CORRECT says.
  std::string letters = "-hV";
  for (const OptionRule &rule : rules) {
    if (rule.letter != 0) {
      letters += rule.letter;
      if (rule.takesValue) {
        letters += ':';
      }
    }
  }
  return letters;
}

std::vector<option> LongOptions(const std::vector<OptionRule> &rules) {
  std::vector<option> options;
  for (size_t i = 0; i < rules.size(); ++i) {
    options.push_back({rules[i].name,
                       rules[i].takesValue ? required_argument : no_argument,
                       nullptr, KeyOf(rules[i], i)});
  }
  options.push_back({"help", no_argument, nullptr, kHelpKey});
  options.push_back({"version", no_argument, nullptr, kVersionKey});
  // getopt_long finds the end of the array by this all-zero entry.
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

} // namespace

std::vector<std::string>
ParseOptions(int argc, char **argv, const std::vector<OptionRule> &rules,
             const std::function<void(std::string_view, const char *)> &take) {
  // getopt_long reads its words from index 1 and names the program by
  // word 0 in its messages: "stringtree", then the words after the command.
  static char kProgram[] = "stringtree";
  std::vector<char *> words{kProgram};
  // argc must be at least 2 here, or the range would run backwards.
  words.insert(words.end(), argv + 2, argv + argc);
  words.push_back(nullptr);
  const std::string letters = ShortOptions(rules);
  const std::vector<option> options = LongOptions(rules);
  // getopt_long keeps its place in the global optind, so each parse has to set it back. With
  // opterr on it prints its own messages, which the empty UsageError below relies on.
  optind = 1;
  opterr = 1;
  const int count = static_cast<int>(words.size()) - 1;
  std::vector<std::string> operands;
  for (int key; (key = getopt_long(count, words.data(), letters.c_str(),
                                   options.data(), nullptr)) != -1;) {
    if (key == kOperandKey) {
      operands.emplace_back(optarg);
      continue;
    }
    if (key == kHelpKey) {
      throw HelpAsked{};
    }
    if (key == kVersionKey) {
      throw VersionAsked{};
    }
    bool known = false;
    for (size_t i = 0; i < rules.size() && !known; ++i) {
      if (KeyOf(rules[i], i) == key) {
        take(rules[i].name, rules[i].takesValue ? optarg : nullptr);
        known = true;
      }
    }
    if (!known) {
      throw UsageError(); // '?': getopt_long has printed what is wrong
    }
  }
  // For "a -- -b" the loop delivers "a", then getopt_long stops with optind just past "--", and
  // "-b" is taken here. The closing null pointer is left out.
  operands.insert(operands.end(), words.begin() + optind, words.end() - 1);
  return operands; // those after "--" last
}

void RequireOperands(const std::vector<std::string> &operands,
                     std::initializer_list<const char *> required,
                     size_t most) {
  if (operands.size() < required.size()) {
    // With one operand given and two required, index 1 picks the second name, the first one
    // missing.
    throw UsageError(std::string("missing ") +
                     required.begin()[operands.size()]);
  }
  if (operands.size() > most) {
    throw UsageError("unexpected argument '" + operands[most] + "'");
  }
}

std::optional<uint64_t> ParseWhole(std::string_view text, uint64_t max) {
  uint64_t value = 0;
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // "12x" parses as 12 but leaves stop short of end; a leading sign or space, or a number past 64
  // bits, sets error.
  if (text.empty() || stop != end || error != std::errc() || value > max) {
    return std::nullopt;
  }
  return value;
}

uint64_t ParseOptionNumber(std::string_view option, const char *text,
                           uint64_t max) {
  const std::optional<uint64_t> value = ParseWhole(text, max);
  if (!value) {
    throw UsageError("--" + std::string(option) +
                     " needs a whole number, not '" + text + "'");
  }
  return *value;
}

size_t ParseChoice(std::string_view option, std::string_view word,
                   std::initializer_list<const char *> names) {
  std::string choices;
  size_t place = 0;
  for (const char *name : names) {
    if (word == name) {
      return place;
    }
    ++place;
    // place already counts this name, so three names come out as "a, b or c".
    choices += place == 1 ? "" : place == names.size() ? " or " : ", ";
    choices += name;
  }
  throw UsageError("--" + std::string(option) + " is " + choices + ", not '" +
                   std::string(word) + "'");
}

} // namespace tool
