// Where a save to a path writes, and the save itself: a new file beside the
// target, renamed over it once whole.
#include "tree/file/SaveTarget.h"

#include "tree/file/DescriptorSpace.h"
#include "tree/file/FileDescriptor.h"
#include "tree/file/FileIo.h"
#include "tree/file/TemporaryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace stringtree::detail {

namespace {

// Links deeper than this are a loop, as the system counts them.
constexpr int kMaxLinkLevels = 40;

// A device, a FIFO or a folder is not replaced by a file. Judged by what
// the path leads to as the system follows it, as a link into /proc (such as
// /dev/stdout) names a pipe or a terminal that no readlink can.
void RefuseNonRegular(const std::string &path) {
  struct stat followed {};
  if (::stat(path.c_str(), &followed) == 0 && !S_ISREG(followed.st_mode)) {
    FailNotRegularFile("saving over " + path, followed.st_mode);
  }
}

// A file the caller may not write is not replaced: the rename would bypass
// its mode. Refused as opening it to write would be (EACCES, EROFS); root
// may write any file, and so replace it.
void RefuseUnwritable(const std::string &path) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    FailWith(errno, "saving over " + path);
  }
}

// Where the symbolic link at path leads: its target as written when that is
// absolute or path has no folder, else the target read beside the link.
std::string LinkTarget(const std::string &path) {
  std::string link(4096, '\0');
  const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
  if (n < 0) {
    FailWith(errno, path);
  }
  link.resize(static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return link[0] == '/' || slash == std::string::npos
             ? link
             : path.substr(0, slash + 1) + link;
}

} // namespace

SaveTarget ResolveTarget(const std::string &path) {
  RefuseNonRegular(path);
  SaveTarget target{path};
  for (int level = 0;; ++level) {
    if (::lstat(target.path.c_str(), &target.facts) != 0) {
      if (errno != ENOENT) {
        FailWith(errno, target.path);
      }
      return target; // a new file
    }
    if (!S_ISLNK(target.facts.st_mode)) {
      break;
    }
    if (level == kMaxLinkLevels) {
      FailWith(ELOOP, path);
    }
    target.path = LinkTarget(target.path);
  }
  if (!S_ISREG(target.facts.st_mode)) { // it changed since the stat above
    FailNotRegularFile("saving over " + target.path, target.facts.st_mode);
  }
  RefuseUnwritable(target.path);
  target.exists = true;
  return target;
}

void SaveToPath(const char *path, const char *who, const FileProducer &write) {
  if (path == nullptr) {
    FailWith(EINVAL, std::string(who) + ": no path");
  }
  TemporaryFile file(ResolveTarget(path));
  DescriptorSpace space(file.Fd(), path);
  write(space);
  file.Commit();
}

} // namespace stringtree::detail
