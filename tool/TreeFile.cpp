#include "TreeFile.h"

#include "Failure.h"

#include <tree/FormatError.h>

namespace tool {

void WithTreeFile(
    const std::string &path, bool verify,
    const std::function<void(const CStringTreeSnapshot &)> &work) {
  try {
    const CStringTreeSnapshot tree = CStringTreeSnapshot::Open(path.c_str());
    if (verify) {
      tree.Verify(); // before a query answers from a damaged record
    }
    work(tree);
  } catch (const stringtree::FormatError &error) {
    throw Failure(path + ": " + error.what());
  }
}

} // namespace tool
