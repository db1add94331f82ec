#include "TreeFile.h"

#include "Failure.h"

#include <tree/FormatError.h>

namespace tool {

void WithTreeFile(
    const std::string &path,
    const std::function<void(const CStringTreeSnapshot &)> &work) {
  try {
    work(CStringTreeSnapshot::Open(path.c_str()));
  } catch (const stringtree::FormatError &error) {
    throw Failure(path + ": " + error.what());
  }
}

} // namespace tool
