// What the tool says about itself: the usage lines, the help and the
// version.
#ifndef STRINGTREE_TOOL_USAGE_H
#define STRINGTREE_TOOL_USAGE_H

#include <cstdio>
#include <string>
#include <string_view>

namespace tool {

// The usage line of the command named, or the tool's for none or another.
void PrintUsageLine(std::FILE *to, std::string_view command = {});
std::string HelpText();
std::string VersionText();

} // namespace tool

#endif
