// The bytes of the tree file's records and header (FileFormat.h); the walk
// that calls them is WriteTreeFile in FileWriter.h.
#include "tree/file/FileWriter.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace stringtree::detail {

namespace {

using Bytes = SmallVector<unsigned char, 64>;

// Bytes written from the back: Put adds a record in front of the ones put
// before it. Marks are byte counts from the back.
class BackwardBuffer {
public:
  uint64_t Mark() const { return total; }
  void Put(const Bytes &record) {
    for (size_t i = record.size(); i-- > 0;) {
      if (chunks.empty() || used == kChunk) {
        chunks.push_back(std::make_unique<unsigned char[]>(kChunk));
        used = 0;
      }
      chunks.back()[used++] = record[i];
    }
    total += record.size();
  }
  // Turns the chunks' bytes into file order, once all records are put.
  void Finish() {
    for (size_t c = 0; c < chunks.size(); ++c) {
      std::reverse(chunks[c].get(), chunks[c].get() + Used(c));
    }
  }
  // Each byte in file order, a run at a time; after Finish.
  void ForEach(const ByteSink &put) const {
    for (size_t c = chunks.size(); c-- > 0;) {
      put(chunks[c].get(), Used(c));
    }
  }

private:
  static constexpr size_t kChunk = size_t{1} << 20;
  std::vector<std::unique_ptr<unsigned char[]>> chunks;
  size_t used = 0;
  uint64_t total = 0;

  size_t Used(size_t c) const { return c + 1 == chunks.size() ? used : kChunk; }
};

void PutTailLength(Bytes &out, size_t tailLength) {
  if (tailLength > UINT32_MAX) {
    throw std::length_error("Save: a label too long to save");
  }
  file::PutVarint(out, static_cast<uint32_t>(tailLength));
}

void PutPayload(Bytes &out, int32_t count, uint32_t value, uint32_t flags) {
  if (flags & file::kCounts) {
    file::PutVarint(out, static_cast<uint32_t>(count));
  }
  if (flags & file::kValues) {
    file::PutVarint(out, value);
  }
}

void WriteLeaf(Bytes &out, const char *tail, size_t tailLength, int32_t count,
               uint32_t value, uint32_t flags) {
  const bool longTail = tailLength >= file::kLeafLongTail;
  out.push_back(static_cast<unsigned char>(
      file::kLeafBit |
      (longTail ? file::kLeafLongTail : static_cast<unsigned>(tailLength))));
  if (longTail) {
    PutTailLength(out, tailLength);
  }
  out.Append(reinterpret_cast<const unsigned char *>(tail), tailLength);
  PutPayload(out, count, value, flags);
}

// The largest count and value among children: a branch's bounds.
WrittenChild Bounds(const WrittenChild *children, size_t n) {
  WrittenChild bounds{0, '\0', false, 0, 0};
  for (size_t k = 0; k < n; ++k) {
    bounds.count = std::max(bounds.count, children[k].count);
    bounds.value = std::max(bounds.value, children[k].value);
  }
  return bounds;
}

// children: the list from its last child to its first; bounds: null in a
// file without them.
void WriteBranch(Bytes &out, const char *tail, size_t tailLength,
                 const WrittenChild *children, size_t count,
                 const WrittenChild *bounds, uint32_t flags) {
  // The labelled children in list order, and the end marker's place.
  SmallVector<const WrittenChild *, 16> labelled;
  const WrittenChild *marker = nullptr;
  size_t markerPlace = 0;
  bool allLeaves = true;
  for (size_t k = count; k-- > 0;) {
    const WrittenChild &child = children[k];
    if (child.first == '\0') {
      marker = &child;
      markerPlace = count - 1 - k;
      continue;
    }
    labelled.push_back(&child);
    allLeaves = allLeaves && child.leaf;
  }
  const size_t n = labelled.size();
  // Labelled child j starts at offset mark0 - mark_j from the record's end.
  const uint64_t mark0 = n != 0 ? labelled[0]->mark : 0;
  const uint64_t widest = n > 1 ? mark0 - labelled[n - 1]->mark : 0;
  unsigned width = 1;
  while (width < 4 && widest >> (8 * width) != 0) {
    ++width;
  }
  if (widest >> (8 * width) != 0) {
    throw std::length_error("Save: a subtree too large to save");
  }
  const bool longTail = tailLength >= file::kBranchLongTail;
  out.push_back(static_cast<unsigned char>(
      (width - 1) << file::kWidthShift | (marker ? file::kMarkerBit : 0u) |
      (allLeaves ? file::kRunBit : 0u) |
      (longTail ? file::kBranchLongTail : static_cast<unsigned>(tailLength))));
  if (longTail) {
    PutTailLength(out, tailLength);
  }
  file::PutVarint(out, static_cast<uint32_t>(n));
  if (marker && !(flags & file::kSorted)) {
    out.push_back(static_cast<unsigned char>(markerPlace));
  }
  out.Append(reinterpret_cast<const unsigned char *>(tail), tailLength);
  for (size_t j = 0; j < n; ++j) {
    out.push_back(static_cast<unsigned char>(labelled[j]->first));
  }
  if (!allLeaves) {
    for (size_t j = 1; j < n; ++j) {
      file::PutLittle(out, mark0 - labelled[j]->mark, width);
    }
  }
  if (bounds) {
    PutPayload(out, bounds->count, bounds->value, flags);
  }
  if (marker) {
    PutPayload(out, marker->count, marker->value, flags);
  }
}

// The XXH3-64 checksum of the records, in file order.
uint64_t RecordsSum(const BackwardBuffer &records) {
  XXH3_state_t *state = XXH3_createState();
  if (state == nullptr) {
    throw std::bad_alloc();
  }
  XXH3_64bits_reset(state);
  records.ForEach([state](const unsigned char *bytes, size_t n) {
    XXH3_64bits_update(state, bytes, n);
  });
  const uint64_t sum = XXH3_64bits_digest(state);
  XXH3_freeState(state);
  return sum;
}

} // namespace

// The buffer, and one record's bytes reused from record to record.
class RecordWriter::Buffer : public BackwardBuffer {
public:
  Bytes record;
};

RecordWriter::RecordWriter(uint32_t fileFlags, FileVersion fileVersion)
    : records(std::make_unique<Buffer>()), flags(fileFlags),
      version(fileVersion) {}

RecordWriter::~RecordWriter() = default;

WrittenChild RecordWriter::PutLeaf(std::string_view label, int32_t count,
                                   uint32_t value) {
  Bytes &record = records->record;
  record.Clear();
  WriteLeaf(record, label.data() + 1, label.size() - 1, count, value, flags);
  records->Put(record);
  return {records->Mark(), label[0], true, count, value};
}

WrittenChild RecordWriter::PutBranch(std::string_view label,
                                     const WrittenChild *children, size_t n) {
  Bytes &record = records->record;
  record.Clear();
  const bool root = label.empty();
  WrittenChild branch = Bounds(children, n);
  WriteBranch(record, root ? "" : label.data() + 1, root ? 0 : label.size() - 1,
              children, n, version == FileVersion::kCurrent ? &branch : nullptr,
              flags);
  records->Put(record);
  branch.mark = records->Mark();
  branch.first = root ? '\0' : label[0];
  return branch;
}

void RecordWriter::Finish(uint64_t strings, uint64_t nodes, uint64_t longest,
                          const ByteSink &put) {
  if (longest > UINT32_MAX) {
    throw std::length_error("Save: a string too long to save");
  }
  records->Finish();
  const uint64_t nodesSum = RecordsSum(*records);

  unsigned char head[file::kHeaderSize + file::kSectionEntrySize] = {};
  const uint64_t nodesAt = sizeof head;
  std::memcpy(head, file::kMagic, sizeof file::kMagic);
  file::WriteLittle(
      head + file::kMajorAt,
      version == FileVersion::kCurrent ? file::kMajor : file::kOldestMajor, 2);
  file::WriteLittle(head + file::kMinorAt, file::kMinor, 2);
  file::WriteLittle(head + file::kFlagsAt, flags, 4);
  file::WriteLittle(head + file::kFileSizeAt,
                    nodesAt + records->Mark() + file::kPadding, 8);
  file::WriteLittle(head + file::kStringsAt, strings, 8);
  file::WriteLittle(head + file::kNodesAt, nodes, 8);
  file::WriteLittle(head + file::kLongestAt, longest, 4);
  file::WriteLittle(head + file::kSectionCountAt, 1, 4);
  unsigned char *section = head + file::kHeaderSize;
  file::WriteLittle(section + file::kKindAt, file::kNodesSection, 4);
  file::WriteLittle(section + file::kOffsetAt, nodesAt, 8);
  file::WriteLittle(section + file::kSizeAt, records->Mark(), 8);
  file::WriteLittle(section + file::kSumAt, nodesSum, 8);
  file::WriteLittle(head + file::kHeaderSumAt, file::HeaderSum(head, 1), 8);

  put(head, sizeof head);
  records->ForEach(put);
  const unsigned char padding[file::kPadding] = {};
  put(padding, sizeof padding);
}

} // namespace stringtree::detail
