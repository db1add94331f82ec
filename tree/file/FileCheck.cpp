// Checking a tree file: the header in constant time (CheckHeader, which a
// snapshot's Open runs), then every checksum and every record (VerifyFile,
// which Load and a snapshot's Verify run). Each fault throws FormatError
// with the offset where it was found, so the message points into the file.
#include "tree/file/FileCheck.h"

#include "tree/file/FileConstants.h"
#include "tree/file/PackedCheck.h"
#include "tree/file/RecordNode.h"
#include "tree/support/ByteOrder.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace stringtree::detail {

namespace {

using file::ReadLittle;

// Every fault is reported through here: FormatError("... at offset N").
[[noreturn]] void Fail(uint64_t at, const std::string &problem) {
  throw FormatError(at, problem);
}

// A little-endian header field.
uint64_t Field(const unsigned char *base, size_t at, size_t width) {
  return ReadLittle(base + at, width);
}

// A major version this reader does not know has another layout: refused,
// naming both versions. A newer minor version only adds sections, which
// ReadSections skips. Returns the major version.
uint64_t CheckVersion(const unsigned char *base) {
  const uint64_t major = Field(base, file::kMajorAt, 2);
  if (major < file::kOldestMajor || major > file::kMajor) {
    Fail(file::kMajorAt, "format version " + std::to_string(major) + "." +
                             std::to_string(Field(base, file::kMinorAt, 2)) +
                             " is not supported: this reader knows version " +
                             std::to_string(file::kMajor) + "." +
                             std::to_string(file::kMinor) + " and older");
  }
  return major;
}

// Each section inside the file, past the table, and apart from the others.
void CheckSections(const std::vector<SectionEntry> &sections, uint64_t size,
                   uint64_t tableEnd) {
  for (size_t i = 0; i < sections.size(); ++i) {
    const SectionEntry &s = sections[i];
    const uint64_t entry = file::kHeaderSize + i * file::kSectionEntrySize;
    if (s.offset < tableEnd || s.offset > size || s.size > size - s.offset) {
      Fail(entry, "section outside the file");
    }
    for (size_t j = 0; j < i; ++j) {
      const SectionEntry &t = sections[j];
      if (s.offset < t.offset + t.size && t.offset < s.offset + s.size) {
        Fail(entry, "sections overlap");
      }
    }
  }
}

// The one section of a kind, null when there is none; two are refused.
const SectionEntry *OnlySection(const std::vector<SectionEntry> &sections,
                                uint32_t kind) {
  const SectionEntry *found = nullptr;
  for (const SectionEntry &s : sections) {
    if (s.kind == kind) {
      if (found != nullptr) {
        Fail(file::kHeaderSize,
             std::string("two ") + SectionName(kind) + " sections");
      }
      found = &s;
    }
  }
  return found;
}

} // namespace

// The table as it stands; CheckHeader has bounded its length by the file's.
// A reserved field that is not 0 is a damaged entry, refused.
std::vector<SectionEntry> ReadSections(const unsigned char *base) {
  const uint64_t count = Field(base, file::kSectionCountAt, 4);
  std::vector<SectionEntry> sections;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t entry = file::kHeaderSize + i * file::kSectionEntrySize;
    const unsigned char *e = base + entry;
    if (ReadLittle(e + file::kReservedAt, 4) != 0) {
      Fail(entry + file::kReservedAt,
           "reserved field of a section entry not zero");
    }
    sections.push_back({static_cast<uint32_t>(ReadLittle(e + file::kKindAt, 4)),
                        ReadLittle(e + file::kOffsetAt, 8),
                        ReadLittle(e + file::kSizeAt, 8),
                        ReadLittle(e + file::kSumAt, 8)});
  }
  return sections;
}

const char *SectionName(uint32_t kind) {
  return kind == file::kNodesSection    ? "nodes"
         : kind == file::kLabelsSection ? "labels"
                                        : "unknown";
}

// In the order a damaged file is most cheaply told apart: length, magic,
// version, size, table bounds, header checksum, flags, sections, padding,
// and totals no larger than the records could hold.
SnapshotLayout CheckHeader(const unsigned char *base, uint64_t size) {
  if (size < file::kHeaderSize) {
    Fail(0, "not a tree file (too short)");
  }
  if (std::memcmp(base, file::kMagic, sizeof file::kMagic) != 0) {
    Fail(0, "not a tree file (no magic number)");
  }
  const uint64_t major = CheckVersion(base);
  const uint64_t fileSize = Field(base, file::kFileSizeAt, 8);
  // A reader of a stream stops one byte past the size the header gives, so
  // a longer input is said to go on, not given a length it may not have.
  if (size > fileSize) {
    Fail(file::kFileSizeAt, "bytes after the end: the header says the file "
                            "holds " +
                                std::to_string(fileSize) + " bytes");
  }
  if (size < fileSize) {
    Fail(file::kFileSizeAt, "file of " + std::to_string(size) +
                                " bytes, the header says " +
                                std::to_string(fileSize));
  }
  const uint64_t count = Field(base, file::kSectionCountAt, 4);
  const uint64_t tableEnd = file::kHeaderSize + count * file::kSectionEntrySize;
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
  const SectionEntry *nodes = OnlySection(sections, file::kNodesSection);
  // Before version 3 a labels section is one of kind unknown: skipped.
  const SectionEntry *labels = major >= file::kFirstPackedMajor
                                   ? OnlySection(sections, file::kLabelsSection)
                                   : nullptr;
  if (nodes == nullptr || nodes->size == 0) {
    Fail(file::kHeaderSize, "no node section");
  }
  const uint64_t nodesEnd = nodes->offset + nodes->size;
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
  layout.bounds = major >= file::kFirstMajorWithBounds;
  layout.packed = major >= file::kFirstPackedMajor;
  if (labels != nullptr) {
    layout.poolAt = labels->offset;
    layout.poolEnd = labels->offset + labels->size;
  }
  // A record adds at most its first byte and its tail to a string: a tail in
  // the pool may be on the way more than once.
  const uint64_t pool = layout.poolEnd - layout.poolAt;
  if (layout.strings > nodes->size || layout.nodes > nodes->size ||
      layout.longest / (pool + 1) > nodes->size) {
    Fail(file::kStringsAt, "totals larger than the node section");
  }
  return layout;
}

namespace {

// Every section against its checksum, unknown kinds included.
void CheckSums(const unsigned char *base) {
  const std::vector<SectionEntry> sections = ReadSections(base);
  for (size_t i = 0; i < sections.size(); ++i) {
    const SectionEntry &s = sections[i];
    if (XXH3_64bits(base + s.offset, s.size) != s.sum) {
      Fail(file::kHeaderSize + i * file::kSectionEntrySize + file::kSumAt,
           std::string("checksum mismatch of the ") + SectionName(s.kind) +
               " section");
    }
  }
}

// The label section holds no 0 byte: each pooled tail is then free of one,
// checked once for the section rather than at every reference.
void CheckLabels(const unsigned char *base, const SnapshotLayout &layout) {
  const unsigned char *labels = base + layout.poolAt;
  const void *nul = std::memchr(labels, '\0', layout.poolEnd - layout.poolAt);
  if (nul != nullptr) {
    Fail(layout.poolAt + static_cast<uint64_t>(
                             static_cast<const unsigned char *>(nul) - labels),
         "NUL in the label section");
  }
}

// A list's first bytes: none 0 (the end marker has no entry, so a 0 would
// be an empty label), none twice, and ascending in sorted lists.
void CheckFirstBytes(const unsigned char *first, const SnapshotNode &node,
                     bool sorted) {
  uint64_t seen[4] = {};
  for (uint32_t j = 0; j < node.listLength; ++j) {
    const unsigned char b = first[j];
    if (b == 0) {
      Fail(node.at, "an empty label below the root");
    }
    uint64_t &word = seen[b >> 6];
    const uint64_t bit = uint64_t{1} << (b & 63);
    if ((word & bit) != 0) {
      Fail(node.at, "first byte repeated in a list");
    }
    word |= bit;
    if (sorted && j > 0 &&
        !ByteLess(static_cast<char>(first[j - 1]), static_cast<char>(b))) {
      Fail(node.at, "first bytes out of order");
    }
  }
}

// One record's own rules.
void CheckRecord(const unsigned char *base, const SnapshotNode &node, bool root,
                 bool inRun) {
  if (root && node.tailLength != 0) {
    Fail(node.at, "a label on the root");
  }
  // A pooled tail lies in the label section, which CheckLabels has read.
  if (!node.pooledTail &&
      std::memchr(base + node.TailAt(), '\0', node.tailLength) != nullptr) {
    Fail(node.at, "NUL in a label");
  }
  if (node.terminal) {
    if (root) {
      Fail(node.at, "the root is a leaf");
    }
    if (node.RecordEnd() != node.end) {
      Fail(node.RecordEnd(), "bytes after a leaf");
    }
    return;
  }
  if (inRun) {
    Fail(node.at, file::fault::kBranchInRun);
  }
  if (!root && node.Children() < 2) {
    Fail(node.at, "a node with fewer than two children below the root");
  }
  if (node.listLength == 0 && node.RecordEnd() != node.end) {
    Fail(node.RecordEnd(), "bytes after a childless root");
  }
}

// Each branch's bounds are the largest count and value at or below it:
// none below is higher, and one is as high. The walk is in pre-order, so the
// branches still open are the way down to the record it reads.
class BoundCheck {
public:
  explicit BoundCheck(bool on) : active(on) {}
  // Before the record at depth: the branches it is not below are done.
  void Enter(uint32_t depth) {
    while (!open.empty() && open.back().depth >= depth) {
      Close();
    }
  }
  // A record (or an end marker) below the innermost open branch.
  void Below(uint64_t at, int32_t count, uint32_t value) {
    if (!active || open.empty()) {
      return;
    }
    Branch &parent = open.back();
    if (count > parent.count || value > parent.value) {
      Fail(at, "a count or value above its parent's bound");
    }
    parent.countReached |= count == parent.count;
    parent.valueReached |= value == parent.value;
  }
  void OpenBranch(const SnapshotNode &node, uint32_t depth) {
    if (!active) {
      return;
    }
    const bool none = node.Children() == 0;
    open.push_back({node.at, depth, node.countBound, node.valueBound,
                    none && node.countBound == 0,
                    none && node.valueBound == 0});
  }
  void Finish() { Enter(0); }

private:
  struct Branch {
    uint64_t at;
    uint32_t depth;
    int32_t count;
    uint32_t value;
    bool countReached, valueReached;
  };
  void Close() {
    const Branch &done = open.back();
    if (!done.countReached || !done.valueReached) {
      Fail(done.at, "a bound above every count or value below it");
    }
    open.pop_back();
  }
  bool active;
  std::vector<Branch> open;
};

} // namespace

// Version 3 files are checked by the quick pass first (PackedCheck.h);
// only when it finds a fault does the walk run, to name it.
void VerifyFile(const unsigned char *base, const SnapshotLayout &layout) {
  CheckSums(base);
  CheckLabels(base, layout);
  if (layout.packed && PackedRecordsSound(base, layout)) {
    return;
  }
  CheckRecords(base, layout);
}

// A walk over every record with an explicit stack, in list order, each
// record read inside the range its parent gives it; then the totals it
// counted against the header's.
void CheckRecords(const unsigned char *base, const SnapshotLayout &layout) {
  struct Pending {
    uint64_t at, end;
    uint64_t length; // of the string above it
    uint32_t index;  // its labelled place (SnapshotNode.h); the checks read
                     // records only, so they never need the list place
    uint32_t depth;  // 0: the root
    char first;      // 0: the root
    bool inRun;      // must be a leaf
  };
  std::vector<Pending> pending{
      {layout.nodesAt, layout.nodesEnd, 0, 0, 0, '\0', false}};
  BoundCheck bounds(layout.bounds);
  uint64_t strings = 0, nodes = 0, longest = 0;
  auto counted = [&](uint64_t at, uint64_t length) {
    if (++strings > layout.strings) {
      Fail(at, "more strings than the header says");
    }
    longest = std::max(longest, length);
  };
  while (!pending.empty()) {
    const Pending p = pending.back();
    pending.pop_back();
    const bool root = p.at == layout.nodesAt;
    const SnapshotNode node =
        file::ReadNode(base, p.at, p.end, p.index, p.first, layout);
    CheckRecord(base, node, root, p.inRun);
    const uint64_t length = p.length + (root ? 0 : 1 + node.tailLength);
    if (node.terminal || node.hasMarker) {
      counted(p.at, length);
    }
    bounds.Enter(p.depth);
    if (node.terminal) {
      bounds.Below(p.at, node.count, node.value);
      continue;
    }
    bounds.Below(p.at, node.countBound, node.valueBound);
    bounds.OpenBranch(node, p.depth);
    if (node.hasMarker) {
      bounds.Below(node.PayloadAt(), node.count, node.value);
    }
    nodes += node.Children();
    const unsigned char *first = base + node.FirstBytesAt();
    CheckFirstBytes(first, node, layout.sorted);
    // The labelled children tile [record end, end): none empty or outside.
    const size_t top = pending.size();
    uint64_t start = node.RecordEnd();
    for (uint32_t j = 0; j < node.listLength; ++j) {
      const uint64_t end = file::ChildEnd(base, node, j, start, layout);
      if (start >= end || end > p.end) {
        Fail(p.at, file::fault::kChildOutside);
      }
      pending.push_back({start, end, length, j, p.depth + 1,
                         static_cast<char>(first[j]), node.leafRun});
      start = end;
    }
    if (node.listLength != 0 && start != p.end) {
      Fail(p.at, file::fault::kChildOutside);
    }
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(top),
                 pending.end()); // the first child next: list order
  }
  bounds.Finish();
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
