/*
 * Checks a stored tree in two stages, throwing FormatError at the first problem. CheckHeader tests
 * the header, the section table and the padding, and returns a SnapshotLayout with the node range,
 * totals and flags. VerifyFile takes that layout, compares the section checksums, then walks the
 * node records and compares what it counts with the layout's totals. CheckHeader has to pass
 * first: VerifyFile reads through section offsets and a node range that it does not bound again.
 */
#include "tree/detail/FileCheck.h"

#include "tree/detail/ByteOrder.h"
#include "tree/detail/FileFormat.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace stringtree::detail {

namespace {

using file::ReadLittle;

[[noreturn]] void Fail(uint64_t at, const std::string &problem) {
  throw FormatError(at, problem);
}

// Tests no bounds itself: the caller must know that at + width lies within the file.
uint64_t Field(const unsigned char *base, size_t at, size_t width) {
  return ReadLittle(base + at, width);
}

// Only the major number decides, and it must be equal; the minor one appears just in the message.
void CheckVersion(const unsigned char *base) {
  const uint64_t major = Field(base, file::kMajorAt, 2);
  if (major != file::kMajor) {
    Fail(file::kMajorAt,
         "format version " + std::to_string(major) + "." +
             std::to_string(Field(base, file::kMinorAt, 2)) +
             " is not supported: this reader knows version " +
             std::to_string(file::kMajor) + "." + std::to_string(file::kMinor));
  }
}

// Each section inside the file, past the table, and apart from the others.
void CheckSections(const std::vector<SectionEntry> &sections, uint64_t size,
                   uint64_t tableEnd) {
  for (size_t i = 0; i < sections.size(); ++i) {
    const SectionEntry &s = sections[i];
    const uint64_t entry = file::kHeaderSize + i * file::kSectionEntrySize;
    // The order matters: once s.offset <= size is known, size - s.offset cannot wrap, whereas
    // s.offset + s.size could. With size 100, offset 90 and size 20, 20 > 10 fails.
    if (s.offset < tableEnd || s.offset > size || s.size > size - s.offset) {
      Fail(entry, "section outside the file");
    }
    for (size_t j = 0; j < i; ++j) {
      const SectionEntry &t = sections[j];
      // Half-open ranges, so neighbours may touch: [100, 150) and [150, 200) pass because 150 <
      // 150 is false. The sums cannot wrap, as both entries have passed the bounds test above.
      if (s.offset < t.offset + t.size && t.offset < s.offset + s.size) {
        Fail(entry, "sections overlap");
      }
    }
  }
}

} // namespace

// Trusts the count in the header, so CheckHeader calls it only after the table is known to fit in
// the file.
std::vector<SectionEntry> ReadSections(const unsigned char *base) {
  const uint64_t count = Field(base, file::kSectionCountAt, 4);
  std::vector<SectionEntry> sections;
  for (uint64_t i = 0; i < count; ++i) {
    const unsigned char *e =
        base + file::kHeaderSize + i * file::kSectionEntrySize;
    sections.push_back({static_cast<uint32_t>(ReadLittle(e + file::kKindAt, 4)),
                        ReadLittle(e + file::kOffsetAt, 8),
                        ReadLittle(e + file::kSizeAt, 8),
                        ReadLittle(e + file::kSumAt, 8)});
  }
  return sections;
}

const char *SectionName(uint32_t kind) {
  return kind == file::kNodesSection ? "nodes" : "unknown";
}

SnapshotLayout CheckHeader(const unsigned char *base, uint64_t size) {
  // Comes before the first read, since the fields below are read at fixed places in the header.
  if (size < file::kHeaderSize) {
    Fail(0, "not a tree file (too short)");
  }
  if (std::memcmp(base, file::kMagic, sizeof file::kMagic) != 0) {
    Fail(0, "not a tree file (no magic number)");
  }
  CheckVersion(base);
  const uint64_t fileSize = Field(base, file::kFileSizeAt, 8);
  if (fileSize != size) {
    Fail(file::kFileSizeAt, "file of " + std::to_string(size) +
                                " bytes, the header says " +
                                std::to_string(fileSize));
  }
  const uint64_t count = Field(base, file::kSectionCountAt, 4);
  const uint64_t tableEnd = file::kHeaderSize + count * file::kSectionEntrySize;
  // Must precede HeaderSum and ReadSections, which both work from this count.
  if (count > file::kMaxSections || tableEnd > size) {
    Fail(file::kSectionCountAt, "section table outside the file");
  }
  if (Field(base, file::kHeaderSumAt, 8) != file::HeaderSum(base, count)) {
    Fail(file::kHeaderSumAt, "header checksum mismatch");
  }
  const uint64_t flags = Field(base, file::kFlagsAt, 4);
  if ((flags & ~uint64_t{file::kKnownFlags}) != 0) {
    Fail(file::kFlagsAt, "unknown flags");
  }
  const std::vector<SectionEntry> sections = ReadSections(base);
  CheckSections(sections, size, tableEnd);
  const SectionEntry *nodes = nullptr;
  for (const SectionEntry &s : sections) {
    if (s.kind == file::kNodesSection) {
      if (nodes != nullptr) {
        Fail(file::kHeaderSize, "two node sections");
      }
      nodes = &s;
    }
  }
  if (nodes == nullptr || nodes->size == 0) {
    Fail(file::kHeaderSize, "no node section");
  }
  const uint64_t nodesEnd = nodes->offset + nodes->size;
  // CheckSections keeps nodesEnd <= size, so the subtraction cannot wrap, and passing this test
  // keeps the padding loop inside the file.
  if (size - nodesEnd < file::kPadding) {
    Fail(nodesEnd, "no padding after the node section");
  }
  for (size_t i = 0; i < file::kPadding; ++i) {
    if (base[nodesEnd + i] != 0) {
      Fail(nodesEnd + i, "padding not zero");
    }
  }
  SnapshotLayout layout;
  layout.nodesAt = nodes->offset;
  layout.nodesEnd = nodesEnd;
  layout.strings = Field(base, file::kStringsAt, 8);
  layout.nodes = Field(base, file::kNodesAt, 8);
  layout.longest = static_cast<uint32_t>(Field(base, file::kLongestAt, 4));
  layout.counts = (flags & file::kCounts) != 0;
  layout.values = (flags & file::kValues) != 0;
  layout.sorted = (flags & file::kSorted) != 0;
  // Bounds the totals by the section's size in bytes; VerifyFile later compares them with exact
  // counts.
  if (layout.strings > nodes->size || layout.nodes > nodes->size ||
      layout.longest > nodes->size) {
    Fail(file::kStringsAt, "totals larger than the node section");
  }
  return layout;
}

namespace {

void CheckSums(const unsigned char *base) {
  const std::vector<SectionEntry> sections = ReadSections(base);
  for (size_t i = 0; i < sections.size(); ++i) {
    const SectionEntry &s = sections[i];
    // Sections of an unknown kind are summed too. The position reported is that of the stored sum
    // in the table, not of the section's data.
    if (XXH3_64bits(base + s.offset, s.size) != s.sum) {
      Fail(file::kHeaderSize + i * file::kSectionEntrySize + file::kSumAt,
           std::string("checksum mismatch of the ") + SectionName(s.kind) +
               " section");
    }
  }
}

// A list's first bytes: an end marker (0) at most once, labelled children
// distinct, and with sorting the end marker first and the rest ascending.
void CheckFirstBytes(const file::Record &r, bool sorted) {
  bool seen[256] = {};
  for (uint32_t i = 0; i < r.listLength; ++i) {
    const unsigned char b = r.firstBytes[i];
    if (seen[b]) {
      Fail(r.at, "first byte repeated in a list");
    }
    seen[b] = true;
    if (sorted && i > 0) {
      const char before = static_cast<char>(r.firstBytes[i - 1]);
      // Whatever follows the end marker is exempt from the comparison: as a signed value 0x80 is
      // -128, below 0, so the valid list 00 80 41 would otherwise fail at its second byte.
      if (b == 0 || (before != '\0' && !ByteLess(before, static_cast<char>(b)))) {
        Fail(r.at, "first bytes out of order");
      }
    }
  }
}

} // namespace

void VerifyFile(const unsigned char *base, uint64_t size,
                const SnapshotLayout &layout) {
  (void)size;
  CheckSums(base);
  struct Pending {
    uint64_t at, end;
    uint64_t length; // of the string down to it
    char first;      // 0: the root or an end marker
    bool root;
  };
  // An explicit stack instead of recursion, so a deeply nested file cannot exhaust the call stack.
  std::vector<Pending> pending{{layout.nodesAt, layout.nodesEnd, 0, 0, true}};
  uint64_t strings = 0, nodes = 0, longest = 0;
  while (!pending.empty()) {
    const Pending p = pending.back();
    pending.pop_back();
    const file::Record r = file::ReadRecord(base, p.at, p.end, layout.counts,
                                            layout.values);
    // A first byte of 0 stands for both the root and an end marker; the root flag tells them
    // apart.
    const bool marker = !p.root && p.first == '\0';
    if ((p.root || marker) && r.tailLength != 0) {
      Fail(p.at, p.root ? "a label on the root" : "a label on an end marker");
    }
    if (std::memchr(r.tail, '\0', r.tailLength) != nullptr) {
      Fail(p.at, "NUL in a label");
    }
    // A label's first byte is in the parent's list and only the rest is in the record. For "in"
    // above "sane": 0 + 1 + 1 = 2, then 2 + 1 + 3 = 6. The root and end markers add nothing.
    const uint64_t length = p.length + (p.first != '\0' ? 1 + r.tailLength : 0);
    if (r.terminal) {
      if (p.root) {
        Fail(p.at, "the root holds a string");
      }
      if (r.bodyEnd != p.end) {
        Fail(r.bodyEnd, "bytes after a terminal record");
      }
      // Stops as soon as the total is passed, so the test after the loop can only find too few.
      if (++strings > layout.strings) {
        Fail(p.at, "more strings than the header says");
      }
      longest = std::max(longest, length);
      continue;
    }
    if (marker) {
      Fail(p.at, "an end marker with children (an empty label)");
    }
    // A lone child would have been merged into its parent's label, as AbsorbOnlyChild does in
    // memory; only the root may have one child or none.
    if (!p.root && r.listLength < 2) {
      Fail(p.at, "a node with fewer than two children below the root");
    }
    if (r.listLength == 0 && r.bodyEnd != p.end) {
      Fail(r.bodyEnd, "bytes after an empty root");
    }
    CheckFirstBytes(r, layout.sorted);
    // The children tile [bodyEnd, end): starts ascending, none empty.
    for (uint32_t i = r.listLength; i-- > 0;) {
      // A child's range ends where the next one starts, and the last ends with its parent. Going
      // backwards pushes the first child last, so it is popped first and the records are visited
      // in list order.
      const uint64_t start = r.ChildStart(i);
      const uint64_t end = i + 1 < r.listLength ? r.ChildStart(i + 1) : p.end;
      if (start >= end || end > p.end) {
        Fail(p.at, "a child outside its parent's range");
      }
      // Counts end markers as well as labelled children, but not the root, which is in no list.
      ++nodes;
      pending.push_back({start, end, length,
                         static_cast<char>(r.firstBytes[i]), false});
    }
  }
  if (strings != layout.strings) {
    Fail(file::kStringsAt, "fewer strings than the header says");
  }
  if (nodes != layout.nodes) {
    Fail(file::kNodesAt, "node count differs from the header's");
  }
  if (longest != layout.longest) {
    Fail(file::kLongestAt, "longest string differs from the header's");
  }
}

} // namespace stringtree::detail
