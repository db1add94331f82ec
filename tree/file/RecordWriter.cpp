// The bytes of the tree file's records (PlainRecord.h, PackedRecord.h) and
// header; the walks that call them are in RecordWalk.h.
#include "tree/file/RecordWriter.h"
#include "tree/support/SmallVector.h"

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace stringtree::detail {

namespace {

using Bytes = SmallVector<unsigned char, 64>;

// The writers below put a record's bytes into Bytes, or, for the walk that
// measures, only count them.
struct ByteCount {
  size_t n = 0;
  void push_back(unsigned char) { ++n; }
  void Append(const unsigned char *, size_t k) { n += k; }
  size_t size() const { return n; }
};

template <typename Out> void PutTailLength(Out &out, size_t tailLength) {
  if (tailLength > UINT32_MAX) {
    throw std::length_error("Save: a label too long to save");
  }
  file::PutVarint(out, static_cast<uint32_t>(tailLength));
}

template <typename Out>
void PutPayload(Out &out, int32_t count, uint32_t value, uint32_t flags) {
  if (flags & file::kCounts) {
    file::PutVarint(out, static_cast<uint32_t>(count));
  }
  if (flags & file::kValues) {
    file::PutVarint(out, value);
  }
}

// A version 3 tail: the reference to it in the pool, or its bytes.
template <typename Out>
void PutTail(Out &out, std::string_view tail,
             std::optional<uint32_t> reference) {
  if (reference) {
    file::PutVarint(out, *reference);
  } else {
    out.Append(reinterpret_cast<const unsigned char *>(tail.data()),
               tail.size());
  }
}

template <typename Out>
void WriteLeaf(Out &out, const char *tail, size_t tailLength, int32_t count,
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

// A version 3 leaf: its tail in the record, or a reference into the pool.
template <typename Out>
void WritePackedLeaf(Out &out, std::string_view tail,
                     std::optional<uint32_t> reference, int32_t count,
                     uint32_t value, uint32_t flags) {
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
  SmallVector<const WrittenChild *, 16> labelled;
  const WrittenChild *marker = nullptr;
  size_t markerPlace = 0;
  bool allLeaves = true;

  ListShape(const WrittenChild *children, size_t count) {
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
  }
  size_t Labelled() const { return labelled.size(); }
  // Whether the record holds offsets: not for a run of leaves.
  bool HasOffsets() const { return !allLeaves && labelled.size() > 1; }
  // The offset of labelled child j from the end of the record.
  uint64_t OffsetOf(size_t j) const {
    return labelled[0]->mark - labelled[j]->mark;
  }
  template <typename Out> void PutFirstBytes(Out &out) const {
    for (size_t j = 0; j < labelled.size(); ++j) {
      out.push_back(static_cast<unsigned char>(labelled[j]->first));
    }
  }
  template <typename Out> void PutOffsets(Out &out, unsigned width) const {
    for (size_t j = 1; j < labelled.size(); ++j) {
      file::PutLittle(out, OffsetOf(j), width);
    }
  }
};

// A version 1 or 2 branch; bounds: null in a file without them.
template <typename Out>
void WriteBranch(Out &out, const char *tail, size_t tailLength,
                 const WrittenChild *children, size_t count,
                 const WrittenChild *bounds, uint32_t flags) {
  const ListShape list(children, count);
  const WrittenChild *marker = list.marker;
  const bool allLeaves = list.allLeaves;
  const size_t n = list.Labelled();
  // Labelled child j starts at offset mark0 - mark_j from the record's end.
  const uint64_t widest = n > 1 ? list.OffsetOf(n - 1) : 0;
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
    out.push_back(static_cast<unsigned char>(list.markerPlace));
  }
  out.Append(reinterpret_cast<const unsigned char *>(tail), tailLength);
  list.PutFirstBytes(out);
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
template <typename Out>
void WritePackedBranch(Out &out, std::string_view tail,
                       std::optional<uint32_t> reference,
                       const WrittenChild *children, size_t count,
                       const WrittenChild &bounds, uint32_t flags) {
  const ListShape list(children, count);
  const size_t n = list.Labelled();
  const unsigned form = tail.empty()       ? file::kNoTail
                        : reference        ? file::kPoolTail
                        : tail.size() == 1 ? file::kOneByteTail
                                           : file::kRecordTail;
  const uint64_t widest = list.HasOffsets() ? list.OffsetOf(n - 1) : 0;
  if (widest > UINT32_MAX) {
    throw std::length_error("Save: a subtree too large to save");
  }
  const unsigned widthCode =
      list.HasOffsets() ? file::WidthCodeFor(widest) : 0u;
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
  PutPayload(out, bounds.count, bounds.value, flags);
  if (list.marker) {
    PutPayload(out, list.marker->count, list.marker->value, flags);
  }
}

// Where a file's parts lie, once its records are measured and its label
// pool placed: the header and section table, the node section, its
// padding, then the label section when there is one.
struct FilePlan {
  size_t sections;
  uint64_t nodesAt, labelsAt, size;

  FilePlan(uint64_t records, size_t labels)
      : sections(labels == 0 ? 1 : 2),
        nodesAt(file::kHeaderSize + sections * file::kSectionEntrySize),
        labelsAt(nodesAt + records + file::kPadding), size(labelsAt + labels) {}
};

uint16_t MajorOf(FileVersion version) {
  switch (version) {
  case FileVersion::kVersion3:
    return file::kMajor;
  case FileVersion::kVersion2:
    return file::kFirstMajorWithBounds;
  case FileVersion::kVersion1:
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

// The records, put last first, and one record's bytes reused from record
// to record. Measuring, only their length is kept. Writing, they fill a
// chunk from its back, which goes to its place when full: a record that
// ends `mark` bytes before the node section's end begins at
// nodesAt + size - mark.
class RecordWriter::Records {
public:
  Bytes record;

  uint64_t Mark() const { return total; }
  uint64_t Measured() const { return size; }
  bool Measuring() const { return space == nullptr; }
  // Where the file goes, once StartWriting has said.
  FileSpace &Space() const { return *space; }
  void Measure(size_t n) { total += n; }
  void Put(const Bytes &bytes) {
    const size_t n = bytes.size();
    if (n > size - total) {
      throw std::logic_error("Save: the records differ between the walks");
    }
    if (n > room) {
      Flush();
    }
    if (n > kChunk) { // a long label's record goes straight to its place
      space->WriteAt(PlaceOf(total + n), bytes.data(), n);
    } else {
      room -= n;
      std::memcpy(chunk.get() + room, bytes.data(), n);
    }
    total += n;
  }
  void StartWriting(FileSpace &into, uint64_t at) {
    StartLane(into, at, total);
    total = 0;
  }
  // Writing into into as main does, once main has started writing.
  void StartLane(FileSpace &into, uint64_t at, uint64_t recordsSize) {
    chunk = std::make_unique<unsigned char[]>(kChunk);
    room = kChunk;
    space = &into;
    nodesAt = at;
    size = recordsSize;
  }
  void StartLane(const Records &main) {
    if (!main.Measuring()) {
      StartLane(*main.space, main.nodesAt, main.size);
    }
  }
  // The next records go in `at` bytes from the back.
  void Seek(uint64_t at) {
    if (!Measuring()) {
      Flush();
    }
    total = at;
  }
  void EndLane() {
    if (!Measuring()) {
      Flush();
    }
  }
  // Every record written, in place: the checksum of the section, read back
  // in file order.
  uint64_t Finish() {
    Flush();
    if (total != size) {
      throw std::logic_error("Save: the records differ between the walks");
    }
    XXH3_state_t *state = XXH3_createState();
    if (state == nullptr) {
      throw std::bad_alloc();
    }
    XXH3_64bits_reset(state);
    for (uint64_t at = 0; at < size;) {
      const size_t n =
          static_cast<size_t>(std::min<uint64_t>(kChunk, size - at));
      space->ReadAt(nodesAt + at, chunk.get(), n);
      XXH3_64bits_update(state, chunk.get(), n);
      at += n;
    }
    const uint64_t sum = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return sum;
  }

private:
  static constexpr size_t kChunk = size_t{1} << 20;

  uint64_t PlaceOf(uint64_t mark) const { return nodesAt + size - mark; }
  void Flush() {
    if (room != kChunk) {
      space->WriteAt(PlaceOf(total), chunk.get() + room, kChunk - room);
      room = kChunk;
    }
  }

  FileSpace *space = nullptr; // null while measuring
  std::unique_ptr<unsigned char[]> chunk;
  size_t room = 0; // bytes still free at the chunk's front
  uint64_t total = 0, size = 0, nodesAt = 0;
};

RecordWriter::RecordWriter(uint32_t fileFlags, FileVersion fileVersion,
                           size_t tails)
    : records(std::make_unique<Records>()), flags(fileFlags),
      version(fileVersion) {
  if (Pools()) {
    ownPool = std::make_unique<LabelPool>(tails);
    pool = ownPool.get();
  }
}

RecordWriter::RecordWriter(const RecordWriter &main, Lane)
    : records(std::make_unique<Records>()), pool(main.pool), flags(main.flags),
      version(main.version) {
  records->StartLane(*main.records);
}

RecordWriter::~RecordWriter() = default;

void RecordWriter::CountLabel(std::string_view label) {
  ownPool->Count(label.substr(1));
}
void RecordWriter::CountTail(uint64_t hash, std::string_view tail) {
  ownPool->Count(hash, tail);
}
void RecordWriter::PrefetchTail(uint64_t hash) const {
  ownPool->Prefetch(hash);
}
void RecordWriter::PlaceLabels() { ownPool->Place(); }

uint64_t RecordWriter::Mark() const { return records->Mark(); }
void RecordWriter::SkipRecords(uint64_t n) {
  records->Seek(records->Mark() + n);
}
void RecordWriter::StartPart(uint64_t start) { records->Seek(start); }
void RecordWriter::EndLane() { records->EndLane(); }

template <typename Encode> void RecordWriter::Put(const Encode &encode) {
  if (records->Measuring()) {
    ByteCount length;
    encode(length);
    records->Measure(length.size());
    return;
  }
  Bytes &record = records->record;
  record.Clear();
  encode(record);
  records->Put(record);
}

WrittenChild RecordWriter::PutLeaf(std::string_view label, int32_t count,
                                   uint32_t value) {
  const std::string_view tail = label.substr(1);
  Put([&](auto &out) {
    if (version == FileVersion::kVersion3) {
      WritePackedLeaf(out, tail, pool->Reference(tail), count, value, flags);
    } else {
      WriteLeaf(out, tail.data(), tail.size(), count, value, flags);
    }
  });
  return {records->Mark(), label[0], true, count, value};
}

WrittenChild RecordWriter::PutBranch(std::string_view label,
                                     const WrittenChild *children, size_t n) {
  const bool root = label.empty();
  const std::string_view tail = root ? label : label.substr(1);
  WrittenChild branch = Bounds(children, n);
  Put([&](auto &out) {
    if (version == FileVersion::kVersion3) {
      WritePackedBranch(out, tail, pool->Reference(tail), children, n, branch,
                        flags);
    } else {
      WriteBranch(out, tail.data(), tail.size(), children, n,
                  version == FileVersion::kVersion2 ? &branch : nullptr, flags);
    }
  });
  branch.mark = records->Mark();
  branch.first = root ? '\0' : label[0];
  return branch;
}

const std::vector<unsigned char> &RecordWriter::Labels() const {
  static const std::vector<unsigned char> kNoLabels;
  return pool ? pool->Bytes() : kNoLabels;
}

void RecordWriter::StartWriting(FileSpace &into) {
  const FilePlan plan(records->Mark(), Labels().size());
  into.Reserve(plan.size);
  records->StartWriting(into, plan.nodesAt);
}

void RecordWriter::Finish(uint64_t strings, uint64_t nodes, uint64_t longest) {
  if (longest > UINT32_MAX) {
    throw std::length_error("Save: a string too long to save");
  }
  const uint64_t nodesSum = records->Finish();
  const std::vector<unsigned char> &labels = Labels();
  const FilePlan plan(records->Measured(), labels.size());
  unsigned char head[file::kHeaderSize + 2 * file::kSectionEntrySize] = {};
  std::memcpy(head, file::kMagic, sizeof file::kMagic);
  file::WriteLittle(head + file::kMajorAt, MajorOf(version), 2);
  file::WriteLittle(head + file::kMinorAt, file::kMinor, 2);
  file::WriteLittle(head + file::kFlagsAt, flags, 4);
  file::WriteLittle(head + file::kFileSizeAt, plan.size, 8);
  file::WriteLittle(head + file::kStringsAt, strings, 8);
  file::WriteLittle(head + file::kNodesAt, nodes, 8);
  file::WriteLittle(head + file::kLongestAt, longest, 4);
  file::WriteLittle(head + file::kSectionCountAt, plan.sections, 4);
  PutSectionEntry(head + file::kHeaderSize, file::kNodesSection, plan.nodesAt,
                  records->Measured(), nodesSum);
  if (!labels.empty()) {
    PutSectionEntry(head + file::kHeaderSize + file::kSectionEntrySize,
                    file::kLabelsSection, plan.labelsAt, labels.size(),
                    XXH3_64bits(labels.data(), labels.size()));
  }
  file::WriteLittle(head + file::kHeaderSumAt,
                    file::HeaderSum(head, plan.sections), 8);

  const unsigned char padding[file::kPadding] = {};
  FileSpace &space = records->Space();
  space.WriteAt(plan.labelsAt - file::kPadding, padding, sizeof padding);
  space.WriteAt(plan.labelsAt, labels.data(), labels.size());
  space.WriteAt(0, head, static_cast<size_t>(plan.nodesAt));
}

} // namespace stringtree::detail
