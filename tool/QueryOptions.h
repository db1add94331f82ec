// The options every query takes: --no-verify, --format and, for those that
// read lines, --crlf.
#ifndef STRINGTREE_TOOL_QUERYOPTIONS_H
#define STRINGTREE_TOOL_QUERYOPTIONS_H

#include "Arguments.h"
#include "LineReader.h"
#include "Records.h"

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

} // namespace tool

#endif
