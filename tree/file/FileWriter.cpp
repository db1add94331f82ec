// The records are made from the last one back to the first: each subtree is
// written before its parent's record, so the parent knows where each child
// starts when its own record is made. They go into a buffer back to front,
// in chunks, so the records are never moved and the buffer never holds more
// than the file.
#include "tree/file/FileWriter.h"

#include "tree/file/FileFormat.h"
#include "tree/search/NodeView.h"
#include "tree/support/SmallVector.h"
#include "tree/search/Traversal.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace stringtree::detail {

namespace {

using Node = TreeView::Node;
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

// What the walk learns beside the records.
struct Totals {
  uint64_t nodes = 0;
  uint64_t longest = 0;
};

struct Written {  // a child whose subtree is in the buffer
  uint64_t mark;   // the buffer's mark after it: where it starts, from the back
  char first;      // its label's first byte, 0 for an end marker
  bool leaf;       // a leaf (or an end marker, which has no record)
  int32_t count;   // an end marker's
  uint32_t value;
};

void PutTailLength(Bytes &out, size_t tailLength) {
  if (tailLength > UINT32_MAX) {
    throw std::length_error("CStringTree::Save: a label too long to save");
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

void PutLeaf(Bytes &out, const char *tail, size_t tailLength, int32_t count,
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

// children: the list from its last child to its first.
void PutBranch(Bytes &out, const char *tail, size_t tailLength,
               const Written *children, size_t count, uint32_t flags) {
  // The labelled children in list order, and the end marker's place.
  SmallVector<const Written *, 16> labelled;
  const Written *marker = nullptr;
  size_t markerPlace = 0;
  bool allLeaves = true;
  for (size_t k = count; k-- > 0;) {
    const Written &child = children[k];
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
    throw std::length_error("CStringTree::Save: a subtree too large to save");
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
  if (marker) {
    PutPayload(out, marker->count, marker->value, flags);
  }
}

// Counts and values are left out of the file when they say nothing: every
// count 1, every value 0.
uint32_t PayloadFlags(const TreeView &view) {
  uint32_t flags = 0;
  ForEachBelow(view, view.Root(), [&](Node node, size_t) {
    if (!view.HasChildren(node)) { // a leaf or an end marker
      flags |= (view.Count(node) != 1 ? file::kCounts : 0u) |
               (view.Value(node) != 0 ? file::kValues : 0u);
    }
    return flags != (file::kCounts | file::kValues);
  });
  return flags;
}

// The records of the tree, into out; the last one first.
Totals PutRecords(const TreeView &view, uint32_t flags, BackwardBuffer &out) {
  struct Frame {
    Node node;
    size_t firstChild; // its children in `pending`: [firstChild, nextChild)
    size_t nextChild;
    size_t written;    // its children written so far begin here in `done`
    uint64_t length;   // of its string
    size_t labelLength;
  };
  SmallVector<Frame, 32> frames;
  std::vector<Node> pending; // the children of every frame, in list order
  std::vector<Written> done; // written children, last first, of every frame
  Bytes record;
  Totals totals;

  auto enter = [&](Node node, uint64_t length, size_t labelLength) {
    const size_t first = pending.size();
    for (Node child = view.First(node); child; child = view.Next(node, child)) {
      pending.push_back(child);
    }
    frames.push_back(
        {node, first, pending.size(), done.size(), length, labelLength});
  };
  enter(view.Root(), 0, 0);
  while (!frames.empty()) {
    Frame &frame = frames.back();
    if (frame.nextChild > frame.firstChild) {
      const Node child = pending[--frame.nextChild];
      ++totals.nodes;
      const char *label = view.Label(child);
      const size_t labelLength = label ? std::strlen(label) : 0;
      const uint64_t length = frame.length + labelLength;
      if (view.HasChildren(child)) {
        enter(child, length, labelLength);
        continue;
      }
      totals.longest = std::max(totals.longest, length);
      if (label == nullptr) { // an end marker: its parent's record holds it
        done.push_back({0, '\0', true, view.Count(child), view.Value(child)});
        continue;
      }
      record.Clear();
      PutLeaf(record, label + 1, labelLength - 1, view.Count(child),
              view.Value(child), flags);
      out.Put(record);
      done.push_back({out.Mark(), label[0], true, 0, 0});
      continue;
    }
    const char *label = view.Label(frame.node);
    record.Clear();
    PutBranch(record, label ? label + 1 : "",
              label ? frame.labelLength - 1 : 0, done.data() + frame.written,
              done.size() - frame.written, flags);
    out.Put(record);
    pending.resize(frame.firstChild);
    done.resize(frame.written);
    frames.pop_back();
    if (!frames.empty()) {
      done.push_back({out.Mark(), label[0], false, 0, 0});
    }
  }
  return totals;
}

} // namespace

void WriteTreeFile(const TreeView &view, size_t strings, const ByteSink &put) {
  const uint32_t flags =
      PayloadFlags(view) | (view.Sorted() ? file::kSorted : 0u);
  BackwardBuffer records;
  const Totals totals = PutRecords(view, flags, records);
  records.Finish();
  if (totals.longest > UINT32_MAX) {
    throw std::length_error("CStringTree::Save: a string too long to save");
  }

  XXH3_state_t *state = XXH3_createState();
  if (state == nullptr) {
    throw std::bad_alloc();
  }
  XXH3_64bits_reset(state);
  records.ForEach([state](const unsigned char *bytes, size_t n) {
    XXH3_64bits_update(state, bytes, n);
  });
  const uint64_t nodesSum = XXH3_64bits_digest(state);
  XXH3_freeState(state);

  unsigned char head[file::kHeaderSize + file::kSectionEntrySize] = {};
  const uint64_t nodesAt = sizeof head;
  std::memcpy(head, file::kMagic, sizeof file::kMagic);
  file::WriteLittle(head + file::kMajorAt, file::kMajor, 2);
  file::WriteLittle(head + file::kMinorAt, file::kMinor, 2);
  file::WriteLittle(head + file::kFlagsAt, flags, 4);
  file::WriteLittle(head + file::kFileSizeAt,
                    nodesAt + records.Mark() + file::kPadding, 8);
  file::WriteLittle(head + file::kStringsAt, strings, 8);
  file::WriteLittle(head + file::kNodesAt, totals.nodes, 8);
  file::WriteLittle(head + file::kLongestAt, totals.longest, 4);
  file::WriteLittle(head + file::kSectionCountAt, 1, 4);
  unsigned char *section = head + file::kHeaderSize;
  file::WriteLittle(section + file::kKindAt, file::kNodesSection, 4);
  file::WriteLittle(section + file::kOffsetAt, nodesAt, 8);
  file::WriteLittle(section + file::kSizeAt, records.Mark(), 8);
  file::WriteLittle(section + file::kSumAt, nodesSum, 8);
  file::WriteLittle(head + file::kHeaderSumAt, file::HeaderSum(head, 1), 8);

  put(head, sizeof head);
  records.ForEach(put);
  const unsigned char padding[file::kPadding] = {};
  put(padding, sizeof padding);
}

} // namespace stringtree::detail
