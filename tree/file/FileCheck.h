// Checking a tree file before it is trusted.
#ifndef STRINGTREE_TREE_FILE_FILECHECK_H
#define STRINGTREE_TREE_FILE_FILECHECK_H

#include "tree/file/SnapshotNode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stringtree::detail {

struct SectionEntry {
  uint32_t kind;
  uint64_t offset, size, sum;
};

// Checks the header and the section table, in time that does not grow with
// the file; throws FormatError. The file's bytes are [base, base + size).
SnapshotLayout CheckHeader(const unsigned char *base, uint64_t size);
std::vector<SectionEntry> ReadSections(const unsigned char *base);
const char *SectionName(uint32_t kind);

// Checks every section's checksum and every record: each fits the range its
// parent gives it and the children tile it, first bytes in order and
// distinct, labels without NUL below the root, counts above 0, no node
// with fewer than two children below the root, and the header's totals. Throws
// FormatError naming the first fault. layout is CheckHeader's, which has
// checked that every section lies inside the file.
void VerifyFile(const unsigned char *base, const SnapshotLayout &layout);
// VerifyFile's walk over the records alone, which names the first fault:
// VerifyFile runs it for files of versions 1 and 2, and for a version 3
// file only when the quick pass of PackedCheck.h finds a fault.
void CheckRecords(const unsigned char *base, const SnapshotLayout &layout);

} // namespace stringtree::detail

#endif
