// The queries of strings: find, prefix and longest, each answering on
// standard output from a mapped tree file.
#include "Arguments.h"
#include "Commands.h"
#include "Failure.h"
#include "LineReader.h"
#include "Output.h"
#include "TreeFile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tool {

namespace {

using Answer = std::function<void(std::string_view)>;

// Answers each query string given after FILE; "-", or none at all, stands
// for the lines of standard input. The answers are flushed whenever the
// tool waits for more input, so that it can hold a conversation through a
// pipe and still answer a large input in few writes.
void AnswerEach(const std::vector<std::string> &operands,
                const Answer &answer) {
  std::vector<std::string> strings(operands.begin() + 1, operands.end());
  if (strings.empty()) {
    strings.push_back("-");
  }
  for (const std::string &text : strings) {
    if (text != "-") {
      answer(text);
      continue;
    }
    LineReader reader(text, Flush);
    while (reader.Next()) {
      answer(reader.String());
    }
  }
}

} // namespace

int Find(int argc, char **argv) {
  bool caseSensitive = true;
  bool verify = true;
  const std::vector<std::string> operands = ParseOptions(
      argc, argv, {{"ignore-case", 'i', false}, {kNoVerify, 0, false}},
      [&](std::string_view name, const char *) {
        (name == kNoVerify ? verify : caseSensitive) = false;
      });
  RequireOperands(operands, {"FILE"}, SIZE_MAX);
  WithTreeFile(operands[0], verify, [&](const CStringTreeSnapshot &tree) {
    AnswerEach(operands, [&](std::string_view text) {
      WriteNumber(static_cast<uint64_t>(
          caseSensitive ? tree.Find(text) : tree.CountIgnoringCase(text)));
      EndLine();
    });
  });
  return 0;
}

int Prefix(int argc, char **argv) {
  bool caseSensitive = true;
  bool verify = true;
  uint64_t limit = UINT64_MAX;
  const std::vector<std::string> operands =
      ParseOptions(argc, argv,
                   {{"ignore-case", 'i', false},
                    {"limit", 'n', true},
                    {kNoVerify, 0, false}},
                   [&](std::string_view name, const char *value) {
                     if (name == "limit") {
                       limit = ParseOptionNumber(name, value, UINT64_MAX);
                     } else {
                       (name == kNoVerify ? verify : caseSensitive) = false;
                     }
                   });
  RequireOperands(operands, {"FILE", "PREFIX"}, 2);
  WithTreeFile(operands[0], verify, [&](const CStringTreeSnapshot &tree) {
    if (limit == 0) {
      return;
    }
    uint64_t listed = 0;
    tree.ForEachWithPrefix(
        operands[1],
        [&](const char *text, size_t length, int32_t) {
          Write(std::string_view(text, length));
          EndLine();
          return ++listed < limit;
        },
        caseSensitive);
  });
  return 0;
}

int Longest(int argc, char **argv) {
  std::optional<char> separator; // whole segments only, when given
  bool verify = true;
  const std::vector<std::string> operands = ParseOptions(
      argc, argv, {{"separator", 's', true}, {kNoVerify, 0, false}},
      [&](std::string_view name, const char *value) {
        if (name == kNoVerify) {
          verify = false;
          return;
        }
        if (std::string_view(value).size() != 1) {
          throw UsageError(std::string("--separator needs one byte, not '") +
                           value + "'");
        }
        separator = value[0];
      });
  RequireOperands(operands, {"FILE"}, SIZE_MAX);
  WithTreeFile(operands[0], verify, [&](const CStringTreeSnapshot &tree) {
    AnswerEach(operands, [&](std::string_view text) {
      const CStringTreeSnapshot::PrefixMatch match =
          separator ? tree.LongestSegmentPrefixOf(text, *separator)
                    : tree.LongestPrefixOf(text);
      if (match.count != 0) {
        Write(text.substr(0, match.length));
        Write("\t");
        WriteNumber(static_cast<uint64_t>(match.count));
      }
      EndLine();
    });
  });
  return 0;
}

} // namespace tool
