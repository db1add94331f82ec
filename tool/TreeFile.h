// Opening a tree file for a query.
#ifndef STRINGTREE_TOOL_TREEFILE_H
#define STRINGTREE_TOOL_TREEFILE_H

#include <tree/StringTreeSnapshot.h>

#include <functional>
#include <string>

namespace tool {

// Maps the tree file at path and calls work with it. A file that is not a
// sound tree file, found on opening or by a query, throws Failure naming
// the path and what is wrong; one that cannot be opened, std::system_error.
void WithTreeFile(const std::string &path,
                  const std::function<void(const CStringTreeSnapshot &)> &work);

} // namespace tool

#endif
