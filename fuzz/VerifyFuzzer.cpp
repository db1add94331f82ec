// Verify fuzzer: an input is a tree file (TreeFileInput.h). When its header
// is sound and it is of version 3, the quick pass over its records
// (PackedCheck.h) must pass it exactly when the record walk that names
// faults (FileCheck.h) does: the quick pass may never take a file the walk
// refuses, nor refuse one it takes. Every read stays in the file (the
// sanitizers check that).
#include "TreeFileInput.h"
#include "tree/FormatError.h"
#include "tree/file/FileCheck.h"
#include "tree/file/PackedCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace stringtree::detail;
  const std::string file = fuzzinput::TreeFile(data, size);
  const auto *base = reinterpret_cast<const unsigned char *>(file.data());
  SnapshotLayout layout;
  try {
    layout = CheckHeader(base, file.size());
  } catch (const stringtree::FormatError &) {
    return 0;
  }
  if (!layout.packed) {
    return 0;
  }
  std::string fault;
  try {
    CheckRecords(base, layout);
  } catch (const stringtree::FormatError &e) {
    fault = e.what();
  }
  const bool quick = PackedRecordsSound(base, layout);
  if (quick != fault.empty()) {
    std::fprintf(stderr, "verify fuzzer: the quick pass says %s, the walk %s\n",
                 quick ? "sound" : "not sound",
                 fault.empty() ? "sound" : fault.c_str());
    std::abort();
  }
  return 0;
}
