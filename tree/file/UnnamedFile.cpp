/*
 * Picks the scratch folder from the environment, and opens nameless scratch files in whatever
 * folder the caller passes.
 */
#include "tree/file/UnnamedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace stringtree::detail {

std::string TemporaryFolder() {
  const char *folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

Descriptor OpenUnnamedFile(const std::string &folder) {
  Descriptor file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (file.Get() < 0) { // the folder takes no unnamed file: a named one
    std::string name = folder + "/stringtree-XXXXXX";
    // mkostemp overwrites the six X's in name itself, so the unlink below gets the path of the
    // file just made.
    file.Reset(::mkostemp(name.data(), O_CLOEXEC));
    if (file.Get() >= 0) {
      ::unlink(name.c_str());
    }
  }
  return file;
}

} // namespace stringtree::detail
