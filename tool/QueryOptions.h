// What every query shares: its options (--no-verify, --format and, for those
// that read lines, --crlf) and the reading of its questions.
#ifndef STRINGTREE_TOOL_QUERYOPTIONS_H
#define STRINGTREE_TOOL_QUERYOPTIONS_H

#include "Arguments.h"
#include "LineReader.h"
#include "Records.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

struct QueryOptions {
  bool verify = true;
  Format format = Format::Plain;
  CrLf crlf = CrLf::Refuse;
};

// Takes the option name when it is one of every query's; false otherwise.
bool TakeCommon(QueryOptions &options, std::string_view name,
                const char *value);

// The rules of every query's options after the command's own.
std::vector<OptionRule> QueryRules(std::vector<OptionRule> own,
                                   bool readsLines);

// Answers each of strings; "-" stands for the lines of standard input,
// each answered as it comes and followed by afterLine when there is one.
// The answers are flushed whenever the tool waits for more input, so that
// it can hold a conversation through a pipe and still answer a large input
// in few writes.
void AnswerEach(const std::vector<std::string> &strings, CrLf crlf,
                const std::function<void()> &afterLine,
                const std::function<void(std::string_view)> &answer);

} // namespace tool

#endif
