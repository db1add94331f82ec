#include "QueryOptions.h"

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

} // namespace tool
