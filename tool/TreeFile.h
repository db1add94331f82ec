// Opening a tree file for a query.
#ifndef STRINGTREE_TOOL_TREEFILE_H
#define STRINGTREE_TOOL_TREEFILE_H

#include <tree/StringTreeSnapshot.h>

#include <functional>
#include <string>

namespace tool {

// The option that skips the check of every record before a query, for
// files already trusted.
constexpr const char *kNoVerify = "no-verify";

// Maps the tree file at path, checks every checksum and record unless
// verify is false, and calls work with it. A file that is not a sound tree
// file, found on opening, by the check or by a query, throws Failure naming
// the path and what is wrong; one that cannot be opened, std::system_error.
void WithTreeFile(const std::string &path, bool verify,
                  const std::function<void(const CStringTreeSnapshot &)> &work);

} // namespace tool

#endif
