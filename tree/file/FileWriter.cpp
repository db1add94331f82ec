// The bytes of the tree file's records and header (FileFormat.h); the walk
// that calls them is WriteTreeFile in FileWriter.h.
#include "tree/file/FileWriter.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace stringtree::detail {

namespace {

using Bytes = SmallVector<unsigned char, 64>;

// Bytes written from the back: Put adds a record in front of the ones put
// before it. Marks are byte counts from the back.
class BackwardBuffer {
public:
  // Read right after a Put, this is the distance from the end of the records back to the start of
  // the record just put.
  uint64_t Mark() const { return total; }
  void Put(const Bytes &record) {
    // Going in last byte first, the bytes need only one reversal later to restore both the order
    // inside a record and the order of records: putting "cd" and then "ab" stores d, c, b, a,
    // which reads abcd once reversed.
    for (size_t i = record.size(); i-- > 0;) {
      // A record may straddle two chunks. A new chunk starts only when the last is full, which is
      // what lets Used report kChunk for each earlier one.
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
    // Reverses inside each chunk only; ForEach supplies the order of the chunks. A second call
    // would undo the first, and a Put after it would land at the wrong end.
    for (size_t c = 0; c < chunks.size(); ++c) {
      std::reverse(chunks[c].get(), chunks[c].get() + Used(c));
    }
  }
  // Each byte in file order, a run at a time; after Finish.
  void ForEach(const ByteSink &put) const {
    // The chunk filled last holds the bytes nearest the front of the file, so it goes out first.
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
  // Tested before the cast, which would otherwise cut the length to its low 32 bits and leave the
  // record unreadable.
  if (tailLength > UINT32_MAX) {
    throw std::length_error("Save: a label too long to save");
  }
  file::PutVarint(out, static_cast<uint32_t>(tailLength));
}

// A record does not say which of the two fields it holds; only the file's flags do, so one set of
// flags has to serve all records of a file.
void PutPayload(Bytes &out, int32_t count, uint32_t value, uint32_t flags) {
  if (flags & file::kCounts) {
    file::PutVarint(out, static_cast<uint32_t>(count));
  }
  if (flags & file::kValues) {
    file::PutVarint(out, value);
  }
}

// A version 3 tail: the reference to it in the pool, or its bytes.
void PutTail(Bytes &out, std::string_view tail,
             std::optional<uint32_t> reference) {
  if (reference) {
    file::PutVarint(out, *reference);
  } else {
    out.Append(reinterpret_cast<const unsigned char *>(tail.data()),
               tail.size());
  }
}

void WriteLeaf(Bytes &out, const char *tail, size_t tailLength, int32_t count,
               uint32_t value, uint32_t flags) {
  // A short tail has its length in the head byte. The value kLeafLongTail there means that a
  // varint length follows, so a tail of exactly that length takes the long form too.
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

// A version 3 leaf: its tail in the record, or a reference into the pool.
void WritePackedLeaf(Bytes &out, std::string_view tail,
                     std::optional<uint32_t> reference, int32_t count,
                     uint32_t value, uint32_t flags) {
  // The length is written for a pooled tail as well, because the reference tells only where the
  // tail begins in the pool, not where it ends.
  const bool longTail = tail.size() >= file::kPackedLeafLongTail;
  out.push_back(static_cast<unsigned char>(
      file::kLeafBit | (reference ? file::kPooledLeafBit : 0u) |
      (longTail ? file::kPackedLeafLongTail
                : static_cast<unsigned>(tail.size()))));
  if (longTail) {
    PutTailLength(out, tail.size());
  }
  PutTail(out, tail, reference);
  PutPayload(out, count, value, flags);
}

// The largest count and value among children: a branch's bounds.
WrittenChild Bounds(const WrittenChild *children, size_t n) {
  // A child that is a branch already carries the bounds of its own subtree, so one pass over the
  // direct children covers everything below: counts 3, 7 and 2 give 7. Mark and first byte stay
  // blank until PutBranch has put the record.
  WrittenChild bounds{0, '\0', false, 0, 0};
  for (size_t k = 0; k < n; ++k) {
    bounds.count = std::max(bounds.count, children[k].count);
    bounds.value = std::max(bounds.value, children[k].value);
  }
  return bounds;
}

// A branch's list as its record holds it: the labelled children in list
// order, and the end marker with its place. children: the list from its
// last child to its first.
struct ListShape {
  // These point into the caller's children array, which has to outlive the ListShape.
  SmallVector<const WrittenChild *, 16> labelled;
  const WrittenChild *marker = nullptr;
  size_t markerPlace = 0;
  bool allLeaves = true;

  ListShape(const WrittenChild *children, size_t count) {
    // The array runs from last child to first, so walking it backwards gives list order. With
    // count 4 and the marker at k = 1, markerPlace is 4 - 1 - 1 = 2, counted from the front of the
    // list.
    for (size_t k = count; k-- > 0;) {
      const WrittenChild &child = children[k];
      // The marker stays out of labelled and does not affect allLeaves, so a list holding nothing
      // but a marker counts as a run of leaves with no labelled child.
      if (child.first == '\0') {
        marker = &child;
        markerPlace = count - 1 - k;
        continue;
      }
      labelled.push_back(&child);
      allLeaves = allLeaves && child.leaf;
    }
  }
  size_t Labelled() const { return labelled.size(); }
  // Whether the record holds offsets: not for a run of leaves.
  bool HasOffsets() const { return !allLeaves && labelled.size() > 1; }
  // The offset of labelled child j from the end of the record.
  uint64_t OffsetOf(size_t j) const {
    // Marks grow towards the front of the file, so the first child has the largest. Marks 90, 60
    // and 25 give offsets 0, 30 and 65. This relies on the first labelled child's record being put
    // immediately before its parent's.
    return labelled[0]->mark - labelled[j]->mark;
  }
  void PutFirstBytes(Bytes &out) const {
    for (size_t j = 0; j < labelled.size(); ++j) {
      out.push_back(static_cast<unsigned char>(labelled[j]->first));
    }
  }
  void PutOffsets(Bytes &out, unsigned width) const {
    // Starts at 1 because the first child's offset is 0 by definition and is not stored.
    for (size_t j = 1; j < labelled.size(); ++j) {
      file::PutLittle(out, OffsetOf(j), width);
    }
  }
};

// A version 1 or 2 branch; bounds: null in a file without them.
void WriteBranch(Bytes &out, const char *tail, size_t tailLength,
                 const WrittenChild *children, size_t count,
                 const WrittenChild *bounds, uint32_t flags) {
  const ListShape list(children, count);
  const WrittenChild *marker = list.marker;
  const bool allLeaves = list.allLeaves;
  const size_t n = list.Labelled();
  // Labelled child j starts at offset mark0 - mark_j from the record's end.
  const uint64_t widest = n > 1 ? list.OffsetOf(n - 1) : 0;
  // Finds the fewest bytes that hold the widest offset: for 300, 300 >> 8 is 1, so the width
  // becomes 2, and 300 >> 16 is 0 ends the loop. If something is left above four bytes, the
  // offsets cannot be stored.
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
  // The place is stored only in an unsorted file, so kSorted in the header decides whether this
  // byte exists.
  if (marker && !(flags & file::kSorted)) {
    out.push_back(static_cast<unsigned char>(list.markerPlace));
  }
  out.Append(reinterpret_cast<const unsigned char *>(tail), tailLength);
  list.PutFirstBytes(out);
  // Leaves have nothing below them, so a run of them lies back to back and each one's start
  // follows from the lengths before it.
  if (!allLeaves) {
    list.PutOffsets(out, width);
  }
  if (bounds) {
    PutPayload(out, bounds->count, bounds->value, flags);
  }
  if (marker) {
    PutPayload(out, marker->count, marker->value, flags);
  }
}

// A version 3 branch: its offsets as wide as the widest needs, 1, 2 or 4
// bytes, none for a run of leaves.
void WritePackedBranch(Bytes &out, std::string_view tail,
                       std::optional<uint32_t> reference,
                       const WrittenChild *children, size_t count,
                       const WrittenChild &bounds, uint32_t flags) {
  const ListShape list(children, count);
  const size_t n = list.Labelled();
  // The order of the tests matters: an empty tail needs neither bytes nor length, and a reference
  // is preferred to bytes in the record. The one-byte form exists to save the length, which only
  // the pool and record forms write below.
  const unsigned form = tail.empty()       ? file::kNoTail
                        : reference        ? file::kPoolTail
                        : tail.size() == 1 ? file::kOneByteTail
                                           : file::kRecordTail;
  // HasOffsets also guards the index: with no labelled child, n - 1 would wrap around.
  const uint64_t widest = list.HasOffsets() ? list.OffsetOf(n - 1) : 0;
  if (widest > UINT32_MAX) {
    throw std::length_error("Save: a subtree too large to save");
  }
  // Code 0 stands for no offsets, which covers a run of leaves and a single labelled child.
  const unsigned widthCode =
      list.HasOffsets() ? file::WidthCodeFor(widest) : 0u;
  // A count field of 0 announces that the count follows in its own byte, so an empty list takes
  // that byte too. One byte is enough while first bytes are distinct: the marker has the zero
  // byte, leaving at most 255.
  const bool listInHead = n != 0 && n <= file::kPackedListField;
  out.push_back(static_cast<unsigned char>(
      (list.marker ? file::kPackedMarkerBit : 0u) |
      widthCode << file::kWidthCodeShift | form << file::kTailFormShift |
      (listInHead ? n : 0u)));
  if (!listInHead) {
    out.push_back(static_cast<unsigned char>(n));
  }
  if (list.marker && !(flags & file::kSorted)) {
    out.push_back(static_cast<unsigned char>(list.markerPlace));
  }
  if (form == file::kRecordTail || form == file::kPoolTail) {
    PutTailLength(out, tail.size());
  }
  if (form != file::kNoTail) {
    PutTail(out, tail, reference);
  }
  list.PutFirstBytes(out);
  if (widthCode != 0) {
    list.PutOffsets(out, file::WidthOfCode(widthCode));
  }
  // Bounds are written in each version 3 branch, whereas WriteBranch leaves them out when given
  // null.
  PutPayload(out, bounds.count, bounds.value, flags);
  if (list.marker) {
    PutPayload(out, list.marker->count, list.marker->value, flags);
  }
}

// The XXH3-64 checksum of the records, in file order.
uint64_t RecordsSum(const BackwardBuffer &records) {
  // The records lie in separate chunks, so they are fed to one streaming state, which gives the
  // same sum as hashing them in one piece. The chunks must have been reversed by then, or the sum
  // would be of another byte order.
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

uint16_t MajorOf(FileVersion version) {
  switch (version) {
  case FileVersion::kCurrent:
    return file::kMajor;
  case FileVersion::kVersion2:
    return file::kFirstMajorWithBounds;
  case FileVersion::kWithoutBounds:
    // Leaves the switch for the return below; without a default label, a compiler can warn when a
    // new version is not handled.
    break;
  }
  return file::kOldestMajor;
}

void PutSectionEntry(unsigned char *entry, uint32_t kind, uint64_t at,
                     uint64_t size, uint64_t sum) {
  file::WriteLittle(entry + file::kKindAt, kind, 4);
  file::WriteLittle(entry + file::kOffsetAt, at, 8);
  file::WriteLittle(entry + file::kSizeAt, size, 8);
  file::WriteLittle(entry + file::kSumAt, sum, 8);
}

} // namespace

// The buffer, and one record's bytes reused from record to record.
class RecordWriter::Buffer : public BackwardBuffer {
public:
  Bytes record;
};

RecordWriter::RecordWriter(uint32_t fileFlags, FileVersion fileVersion,
                           size_t tails)
    : records(std::make_unique<Buffer>()), flags(fileFlags),
      version(fileVersion) {
  // PutLeaf and PutBranch use the pool at kCurrent without a null test, so Pools() has to hold for
  // that version.
  if (Pools()) {
    pool = std::make_unique<LabelPool>(tails);
  }
}

// Defined where Buffer is complete, since a unique_ptr needs the whole type to delete it.
RecordWriter::~RecordWriter() = default;

void RecordWriter::CountLabel(std::string_view label) {
  // The first byte is dropped because the parent's list holds it. An empty label, such as the
  // root's, would make substr throw, and without a pool this would go through a null pointer.
  pool->Count(label.substr(1));
}
void RecordWriter::CollectLabel(std::string_view label) {
  pool->Collect(label.substr(1));
}
// Belongs after the last label is counted and before the first record is put, because Reference
// reads the tables that Place fills.
void RecordWriter::PlaceLabels() { pool->Place(); }

WrittenChild RecordWriter::PutLeaf(std::string_view label, int32_t count,
                                   uint32_t value) {
  Bytes &record = records->record;
  record.Clear();
  const std::string_view tail = label.substr(1);
  if (version == FileVersion::kCurrent) {
    WritePackedLeaf(record, tail, pool->Reference(tail), count, value, flags);
  } else {
    WriteLeaf(record, tail.data(), tail.size(), count, value, flags);
  }
  records->Put(record);
  // The mark is taken after Put, so it is where this leaf starts; the parent derives its offset
  // from it and lists label[0] as the first byte.
  return {records->Mark(), label[0], true, count, value};
}

WrittenChild RecordWriter::PutBranch(std::string_view label,
                                     const WrittenChild *children, size_t n) {
  Bytes &record = records->record;
  record.Clear();
  // Only the root has an empty label; testing for it keeps substr(1) and label[0] off an empty
  // string.
  const bool root = label.empty();
  const std::string_view tail = root ? label : label.substr(1);
  // Serves twice: as the bounds written into this record, and, once mark and first byte are filled
  // in, as the child handed to the parent.
  WrittenChild branch = Bounds(children, n);
  if (version == FileVersion::kCurrent) {
    WritePackedBranch(record, tail, pool->Reference(tail), children, n, branch,
                      flags);
  } else {
    WriteBranch(record, tail.data(), tail.size(), children, n,
                version == FileVersion::kVersion2 ? &branch : nullptr, flags);
  }
  records->Put(record);
  branch.mark = records->Mark();
  branch.first = root ? '\0' : label[0];
  return branch;
}

void RecordWriter::Finish(uint64_t strings, uint64_t nodes, uint64_t longest,
                          const ByteSink &put) {
  // The header keeps the longest length in four bytes.
  if (longest > UINT32_MAX) {
    throw std::length_error("Save: a string too long to save");
  }
  // The reversal has to come before the checksum and before the records are handed to put, as both
  // go through ForEach.
  records->Finish();
  const uint64_t nodesSum = RecordsSum(*records);

  // The label pool, when there is one, after the nodes' padding.
  static const std::vector<unsigned char> kNoLabels;
  // Both sides are lvalues, so the reference binds to the pool's own bytes without a copy.
  const std::vector<unsigned char> &labels = pool ? pool->Bytes() : kNoLabels;
  // A pool in which no label was placed gets no section, just as if there were no pool.
  const size_t sections = labels.empty() ? 1 : 2;
  // Sized for two entries, though only headSize bytes of it are handed on.
  unsigned char head[file::kHeaderSize + 2 * file::kSectionEntrySize] = {};
  const uint64_t headSize =
      file::kHeaderSize + sections * file::kSectionEntrySize;
  const uint64_t nodesAt = headSize;
  const uint64_t labelsAt = nodesAt + records->Mark() + file::kPadding;
  std::memcpy(head, file::kMagic, sizeof file::kMagic);
  file::WriteLittle(head + file::kMajorAt, MajorOf(version), 2);
  file::WriteLittle(head + file::kMinorAt, file::kMinor, 2);
  file::WriteLittle(head + file::kFlagsAt, flags, 4);
  // Right without labels too: labelsAt then lies just after the padding, which ends the file.
  file::WriteLittle(head + file::kFileSizeAt, labelsAt + labels.size(), 8);
  file::WriteLittle(head + file::kStringsAt, strings, 8);
  file::WriteLittle(head + file::kNodesAt, nodes, 8);
  file::WriteLittle(head + file::kLongestAt, longest, 4);
  file::WriteLittle(head + file::kSectionCountAt, sections, 4);
  // The entry's size and sum cover the records alone; the padding belongs to no section.
  PutSectionEntry(head + file::kHeaderSize, file::kNodesSection, nodesAt,
                  records->Mark(), nodesSum);
  if (!labels.empty()) {
    PutSectionEntry(head + file::kHeaderSize + file::kSectionEntrySize,
                    file::kLabelsSection, labelsAt, labels.size(),
                    XXH3_64bits(labels.data(), labels.size()));
  }
  // Comes after all other header fields and section entries, since the sum is taken over them as
  // they stand.
  file::WriteLittle(head + file::kHeaderSumAt, file::HeaderSum(head, sections),
                    8);

  put(head, static_cast<size_t>(headSize));
  records->ForEach(put);
  // FindFirstByte loads 16 bytes at a time and may read beyond a list in the last record; these
  // bytes keep such a load inside the file.
  const unsigned char padding[file::kPadding] = {};
  put(padding, sizeof padding);
  if (!labels.empty()) {
    put(labels.data(), labels.size());
  }
}

} // namespace stringtree::detail
