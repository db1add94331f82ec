// What the tool says about itself: the usage line, the help and the version.
#ifndef STRINGTREE_TOOL_USAGE_H
#define STRINGTREE_TOOL_USAGE_H

#include <cstdio>

namespace tool {

void PrintUsageLine(std::FILE *to);
void PrintHelp(std::FILE *to);
void PrintVersion(std::FILE *to);

} // namespace tool

#endif
