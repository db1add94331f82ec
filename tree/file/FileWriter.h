// Writing a tree file (FileConstants.h, docs/FORMAT.md) from any node view
// (search/NodeView.h): the tree's, when a CStringTree is saved, or a mapped
// file's, when a snapshot is saved again with no tree built in between.
//
// The records are made from the last one back to the first: each subtree is
// written before its parent's record, so the parent knows where each child
// starts when its own record is made.
//
//   file order:   [root][a...][a's children ...][b...][b's children ...]
//   made in:        5     4          3             2          1
//
// The view is walked three times: a survey finds which payloads the file
// keeps and counts the labels for the pool; a measuring walk sizes the
// records, so that the file's size and each record's place are known before
// anything is written; the last walk writes them into the file space
// (FileSpace.h), a chunk at a time from the back. The checksum then reads
// the node section back in file order.
//
// The walk over the view is the template below; the records' bytes, the
// chunk they go into and the header are RecordWriter's (FileWriter.cpp).
#ifndef STRINGTREE_TREE_FILE_FILEWRITER_H
#define STRINGTREE_TREE_FILE_FILEWRITER_H

#include "tree/file/FileConstants.h"
#include "tree/file/FileSpace.h"
#include "tree/file/LabelPool.h"
#include "tree/file/PackedRecord.h"
#include "tree/file/PlainRecord.h"
#include "tree/search/Match.h"
#include "tree/search/Traversal.h"
#include "tree/support/SmallVector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace stringtree::detail {

// Takes the file's bytes in file order, a run at a time; throws to stop.
using ByteSink = std::function<void(const unsigned char *bytes, size_t n)>;

// A child whose subtree has been put; its parent's record points at it.
struct WrittenChild {
  uint64_t mark;  // the records' length, from the back, where it starts
  char first;     // its label's first byte, 0 for an end marker
  bool leaf;      // a leaf, or an end marker (which has no record)
  int32_t count;  // a terminal's count and value (an end marker's are in its
  uint32_t value; // parent's record); a branch's bounds
};

// The file version to write: the current one, 3, or an older one this
// library still reads, for tests of those files: version 2, or version 1,
// which has no bounds.
enum class FileVersion { kVersion3, kVersion2, kVersion1 };

// The records of one file, put last first: measured on the first walk,
// written on the second through a chunk that fills from its back and goes
// to its place in the file when full.
class RecordWriter {
public:
  // flags: file::kSorted (counts and values by AddFlags); tails: about how
  // many labels the tree holds, for the label pool's table.
  RecordWriter(uint32_t flags, FileVersion version, size_t tails);
  ~RecordWriter();
  RecordWriter(const RecordWriter &) = delete;
  RecordWriter &operator=(const RecordWriter &) = delete;

  // Whether the file has a label pool: then every label is seen by the
  // pool's pass first (LabelPool.h): counted, then the pool placed.
  bool Pools() const { return version == FileVersion::kVersion3; }
  // Before the first record: file::kCounts, kValues.
  void AddFlags(uint32_t more) { flags |= more; }
  void CountLabel(std::string_view label);
  void PlaceLabels();

  // After the first walk: the file's size is now known; the second walk
  // writes into space, which must outlive the writer's use of it.
  void StartWriting(FileSpace &space);

  // A leaf's record, in front of those put so far.
  WrittenChild PutLeaf(std::string_view label, int32_t count, uint32_t value);
  // A branch's record (the root's has an empty label); children is its list
  // from its last child to its first. Its bounds are the children's largest.
  WrittenChild PutBranch(std::string_view label, const WrittenChild *children,
                         size_t n);
  // After the second walk: the records' checksum, the label section and
  // the header, which make the file whole.
  void Finish(uint64_t strings, uint64_t nodes, uint64_t longest);

private:
  class Records;
  const std::vector<unsigned char> &Labels() const;
  // Puts the record encode(out) makes: counted while measuring, else kept.
  template <typename Encode> void Put(const Encode &encode);

  std::unique_ptr<Records> records;
  std::unique_ptr<LabelPool> pool;
  uint32_t flags;
  FileVersion version;
};

// The bytes of a node's label, in scratch when the view must copy them; an
// empty view for the root and end markers.
inline std::string_view LabelBytes(const char *label, std::string &) {
  return label ? std::string_view(label) : std::string_view();
}
template <typename Label>
std::string_view LabelBytes(const Label &label, std::string &scratch) {
  scratch.clear();
  if (label) {
    AppendLabel(scratch, label);
  }
  return scratch;
}

// The walk before any record is made: which payloads the file keeps
// (counts and values are left out when they say nothing: every count 1,
// every value 0), and, for a file with a label pool, every label counted by
// the pool (LabelPool.h), which is then placed.
template <typename View> uint32_t Survey(const View &view, RecordWriter &out) {
  constexpr uint32_t kBoth = file::kCounts | file::kValues;
  uint32_t flags = 0;
  std::string scratch;
  const bool pools = out.Pools();
  ForEachBelow(view, view.Root(), [&](const typename View::Node &node, size_t) {
    if (!view.HasChildren(node)) { // a leaf or an end marker
      flags |= (view.Count(node) != 1 ? file::kCounts : 0u) |
               (view.Value(node) != 0 ? file::kValues : 0u);
    }
    if (pools) {
      const std::string_view label = LabelBytes(view.Label(node), scratch);
      if (!label.empty()) {
        out.CountLabel(label);
      }
    }
    return pools || flags != kBoth;
  });
  if (pools) {
    out.PlaceLabels();
  }
  return flags;
}

// What a walk over the records counted, for the header.
struct WalkTotals {
  uint64_t strings = 0, nodes = 0, longest = 0;
};

// Puts every record of view into out, depth first with an explicit stack:
// each branch's children are put, last first, before the branch's own
// record.
template <typename View>
WalkTotals PutRecords(const View &view, RecordWriter &out) {
  using Node = typename View::Node;
  struct Frame {
    Node node;
    size_t firstChild; // its children in `pending`: [firstChild, nextChild)
    size_t nextChild;
    size_t written;  // its children written so far begin here in `done`
    uint64_t length; // of its string
  };
  StackOf<Frame, 32> frames;
  std::vector<Node> pending;      // the children of every frame, list order
  std::vector<WrittenChild> done; // written children, last first
  std::string scratch;
  WalkTotals totals;

  auto enter = [&](const Node &node, uint64_t length) {
    const size_t first = pending.size();
    for (Node child = view.First(node); child; child = view.Next(node, child)) {
      pending.push_back(child);
    }
    frames.push_back({node, first, pending.size(), done.size(), length});
  };
  enter(view.Root(), 0);
  while (!frames.empty()) {
    Frame &frame = frames.back();
    if (frame.nextChild > frame.firstChild) {
      const Node child = pending[--frame.nextChild];
      ++totals.nodes;
      const std::string_view label = LabelBytes(view.Label(child), scratch);
      const uint64_t length = frame.length + label.size();
      if (view.HasChildren(child)) {
        enter(child, length);
        continue;
      }
      ++totals.strings;
      totals.longest = std::max(totals.longest, length);
      if (label.empty()) { // an end marker: its parent's record holds it
        done.push_back({0, '\0', true, view.Count(child), view.Value(child)});
      } else {
        done.push_back(
            out.PutLeaf(label, view.Count(child), view.Value(child)));
      }
      continue;
    }
    const std::string_view label = LabelBytes(view.Label(frame.node), scratch);
    const WrittenChild branch = out.PutBranch(
        label, done.data() + frame.written, done.size() - frame.written);
    pending.resize(frame.firstChild);
    done.resize(frame.written);
    frames.pop_back();
    if (!frames.empty()) {
      done.push_back(branch);
    }
  }
  return totals;
}

// Writes the tree file of view, which holds `strings` strings, into space.
// strings sizes the label pool's table; the header's count is the walk's
// own, so any count that gives the table the same size (SameFileFor) gives
// the same file. Returns the header's count.
template <typename View>
uint64_t WriteTreeFile(const View &view, size_t strings, FileSpace &space,
                       FileVersion version = FileVersion::kVersion3) {
  RecordWriter out(view.Sorted() ? file::kSorted : 0u, version, strings);
  out.AddFlags(Survey(view, out));
  PutRecords(view, out); // measures
  out.StartWriting(space);
  const WalkTotals totals = PutRecords(view, out);
  out.Finish(totals.strings, totals.nodes, totals.longest);
  return totals.strings;
}

// Whether WriteTreeFile writes the same file given any string count from
// fewest to most: they size the label pool's table alike.
inline bool SameFileFor(size_t fewest, size_t most) {
  return LabelPool::Slots(fewest) == LabelPool::Slots(most);
}

// The tree file of view, in memory, handed to put in one run.
template <typename View>
void WriteTreeFile(const View &view, size_t strings, const ByteSink &put,
                   FileVersion version = FileVersion::kVersion3) {
  MemorySpace space;
  WriteTreeFile(view, strings, space, version);
  put(space.Bytes().data(), space.Bytes().size());
}

} // namespace stringtree::detail

#endif
