// A file with no name, for bytes the process needs only while it runs: the
// system removes it when its descriptor closes, however the process ends.
#ifndef STRINGTREE_TREE_FILE_UNNAMEDFILE_H
#define STRINGTREE_TREE_FILE_UNNAMEDFILE_H

#include "tree/file/FileDescriptor.h"

#include <string>

namespace stringtree::detail {

// TMPDIR, or /tmp when it is unset or empty.
std::string TemporaryFolder();

// A new file in folder, open to read and write, that has no name: made
// unnamed where the file system can (O_TMPFILE), else made with a unique
// name that is removed at once. Holds -1 when neither can be made; errno
// then says why.
Descriptor OpenUnnamedFile(const std::string &folder);

} // namespace stringtree::detail

#endif
