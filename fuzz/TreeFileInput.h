// Fuzz inputs read as tree files (docs/FORMAT.md), for the load and the
// snapshot fuzzers. Random bytes never match a header checksum, so most
// inputs are a node section that gets a sound header around it:
//
//   byte 0   mode, mod 8: 0 and 4 raw, the rest of the input is the whole
//            file (this reaches the checks before the header's checksum);
//            2 and 6 resummed, the rest is the whole file with its size
//            field and every checksum made right (this reaches the checks
//            of flags, sections and padding); 1 wrapped as a version 1
//            file (branches without bounds), 3 as a version 2 file (a
//            branch's largest count and value after its offsets), 5 as a
//            version 3 file (packed records and a label section after the
//            nodes' padding), 7 the same with the label section before the
//            nodes, as below
//   byte 1   bits 0..2 the header's flags (counts, values, sorted); bit 3 an
//            unknown section before the nodes, bit 4 one after them; bit 5
//            minor version 1; bits 6..7 a gap of 0..3 bytes after the table
//   2..7     the header's strings, nodes and longest, 2 bytes each
//   version 3: 2 bytes, the label section's length L (none when 0), then
//            L bytes, the label section
//   then     the node section
//
// The wrapped file gets the sizes, the padding and every checksum right.
#ifndef STRINGTREE_FUZZ_TREEFILEINPUT_H
#define STRINGTREE_FUZZ_TREEFILEINPUT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fuzzinput {

// The tree file an input stands for.
std::string TreeFile(const uint8_t *data, size_t size);

// A stored string with its count and value.
struct Row {
  std::string text;
  int32_t count;
  uint32_t value;
  friend bool operator==(const Row &a, const Row &b) {
    return a.text == b.text && a.count == b.count && a.value == b.value;
  }
};

// The rows of a file in list order, read by a reader of its own written from
// docs/FORMAT.md alone, so that the library's reading of records is checked
// against another; nullopt when the file is not read that way (it reads
// every byte within bounds, but checks no more than it needs).
std::optional<std::vector<Row>> ReadRows(const std::string &file);

// The inputs that stand for a saved file: as it is, resummed, or its node
// section wrapped under the file's own major version (options: byte 1's
// bits 3..7).
std::string RawInput(const std::string &file);
std::string ResummedInput(const std::string &file);
std::string WrappedInput(const std::string &file, uint8_t options);

} // namespace fuzzinput

#endif
