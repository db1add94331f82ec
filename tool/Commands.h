// The tool's commands. Each takes main's argc and argv (argv[1] being the
// command's name), writes its answers to standard output and returns the
// exit status; a failure or bad usage is thrown (Failure.h).
#ifndef STRINGTREE_TOOL_COMMANDS_H
#define STRINGTREE_TOOL_COMMANDS_H

namespace tool {

int Build(int argc, char **argv);    // Build.cpp
int Find(int argc, char **argv);     // Queries.cpp
int Prefix(int argc, char **argv);   // Queries.cpp
int Longest(int argc, char **argv);  // Queries.cpp
int Dump(int argc, char **argv);     // Reports.cpp
int Stats(int argc, char **argv);    // Reports.cpp
int Verify(int argc, char **argv);   // Reports.cpp
int Complete(int argc, char **argv); // Ranked.cpp
int Near(int argc, char **argv);     // Ranked.cpp
int Merge(int argc, char **argv);    // Merge.cpp

} // namespace tool

#endif
