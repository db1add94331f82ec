/*
 * Holds the option handling and the question loop that the query commands share. QueryRules
 * declares the shared options, TakeCommon stores them as they are parsed, and AnswerEach then
 * feeds the questions to the command's answer function.
 */
#include "QueryOptions.h"

#include "Output.h"
#include "TreeFile.h"

namespace tool {

bool TakeCommon(QueryOptions &options, std::string_view name,
                const char *value) {
  if (name == kNoVerify) {
    options.verify = false;
  } else if (name == kFormatOption) {
    options.format = ParseFormat(value);
  } else if (name == kCrLfOption) {
    options.crlf = ParseCrLf(value);
  } else {
    return false;
  }
  return true;
}

std::vector<OptionRule> QueryRules(std::vector<OptionRule> own,
                                   bool readsLines) {
  own.push_back({kNoVerify, 0, false});
  own.push_back({kFormatOption, 0, true});
  if (readsLines) {
    own.push_back({kCrLfOption, 0, true});
  }
  return own;
}

void AnswerEach(const std::vector<std::string> &strings, CrLf crlf,
                const std::function<void()> &afterLine,
                const std::function<void(std::string_view)> &answer) {
  for (const std::string &text : strings) {
    // An operand "-" is never answered as a string itself, but a line holding "-" is.
    if (text != "-") {
      answer(text);
      continue;
    }
    LineReader reader(text, crlf, Flush);
    while (reader.Next()) {
      // The view points into the reader's buffer, so answer must not keep it past its return.
      answer(reader.String());
      if (afterLine) {
        afterLine();
      }
    }
  }
}

} // namespace tool
