// The file a save to a path replaces: the path itself, or the file that the
// symbolic links at the path lead to.
#ifndef STRINGTREE_TREE_FILE_SAVETARGET_H
#define STRINGTREE_TREE_FILE_SAVETARGET_H

#include <sys/stat.h>

#include <string>

namespace stringtree::detail {

// The file a save replaces (so that a link stays a link), and what that
// file is now.
struct SaveTarget {
  std::string path;
  bool exists = false;
  struct stat facts {};
};

// Follows symbolic links from path, a level at a time (a link's target is
// read beside the link), to the file a save must write: a regular file, or
// none yet. A device, a FIFO or a folder is refused, as is a loop of links
// and a file the caller may not write.
SaveTarget ResolveTarget(const std::string &path);

} // namespace stringtree::detail

#endif
